#pragma once

#include "MidiBuffers.h"
#include "MidiService.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class PortWindow;
struct TCallbackContext;

// What the input and output ports have in common: the MIDI service they reach their device
// through, the hidden window the driver's reports reach them by, the context the driver's
// callback is given, the port's state, the selected device's product name, and the last
// platform result with its text.
class TMidiPort : public QObject {
    Q_OBJECT

public:
    ~TMidiPort() override;

    TPortState State() const { return m_state; }
    QString ProductName() const { return m_productName; }

protected:
    TMidiPort(MidiService &service, TPortState state, QObject *owner);

    // The service's text for a result code of the port's direction, or a fixed text for a code
    // the service does not know.
    QString errorText(std::uint16_t code) const;
    // Throws Error with the text of a result.
    template <typename Error>
    [[noreturn]] void raiseAs(MMRESULT result) const
    {
        throw Error(errorText(static_cast<std::uint16_t>(result)));
    }
    // Keeps a result as the last one and returns it.
    MMRESULT keep(MMRESULT result)
    {
        m_result = static_cast<std::uint16_t>(result);
        return result;
    }

    MidiService &m_service;
    std::unique_ptr<PortWindow> m_window;
    TPortState m_state;
    TCallbackContext *m_context = nullptr;
    std::uint16_t m_result = 0; // the low 16 bits of the last platform result
    QString m_productName;

private:
    // midiInGetErrorText or midiOutGetErrorText.
    virtual MMRESULT serviceErrorText(MMRESULT code, QString &text) const = 0;
};
