#include "MidiDevices.h"

#include "AppPaths.h"

namespace {

// The names of a direction's devices, in device order; a device whose name cannot be read has an
// empty one, so that the numbers stay in step.
template <typename Caps, typename GetCaps>
QStringList deviceNames(std::uint32_t count, GetCaps getCaps)
{
    QStringList names;
    for (std::uint32_t i = 0; i < count; ++i) {
        Caps caps;
        names << (getCaps(int(i), caps) == MMSYSERR_NOERROR ? caps.szPname : QString());
    }
    return names;
}

} // namespace

QStringList MidiInputNames(MidiService &service)
{
    return deviceNames<MIDIINCAPS>(service.midiInGetNumDevs(), [&service](int id, MIDIINCAPS &caps) {
        return service.midiInGetDevCaps(id, caps);
    });
}

QStringList MidiOutputNames(MidiService &service)
{
    return deviceNames<MIDIOUTCAPS>(service.midiOutGetNumDevs(), [&service](int id, MIDIOUTCAPS &caps) {
        return service.midiOutGetDevCaps(id, caps);
    });
}

int FindDeviceName(const QStringList &names, const QString &name, DeviceMatch match)
{
    if (name.isEmpty())
        return -1;
    if (match == DeviceMatch::ExactThenIgnoreCase) {
        const qsizetype exact = names.indexOf(name);
        if (exact >= 0)
            return int(exact);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString MidiIoIni::path()
{
    return AppPaths::midiIoFilePath();
}
