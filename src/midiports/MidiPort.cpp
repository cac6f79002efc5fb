#include "MidiPort.h"

#include "MidiDriverCallback.h"

TMidiPort::TMidiPort(MidiService &service, TPortState state, QObject *owner)
    : QObject(owner), m_service(service), m_state(state)
{
}

// Here, where the window's type is complete.
TMidiPort::~TMidiPort() = default;

QString TMidiPort::errorText(std::uint16_t code) const
{
    QString text;
    if (serviceErrorText(code, text) != MMSYSERR_NOERROR)
        text = QStringLiteral("Specified error number is out of range");
    return text;
}
