#pragma once
/// A simulated instrument that asks for service: "*OPC" sets the operation-complete event,
/// which raises SRQ with the event summary bit in its status byte.

#include <string>

#include "message_instrument.h"

/// IEEE 488.2 status model in small: the standard event register (ESR) and its enable
/// mask (ESE), the service request enable mask (SRE) and the status byte. Starts with
/// ESE = 0x01 (OPC) and SRE = 0x20 (ESB), so "*OPC" alone raises SRQ. It understands
/// "*IDN?", "*OPC", "*OPC?", "*ESR?", "*ESE n", "*ESE?", "*SRE n", "*SRE?", "*STB?", "*CLS",
/// "*RST" and "*TRG"/"TRG?" (the number of triggers); anything else sets the command
/// error bit (CME) in the ESR.
class SrqInstrument : public MessageInstrument {
public:
    explicit SrqInstrument(int address);

    int Address() const { return address; }
    /// The status byte without bit 6.
    int Summary() const;
    /// Serial poll: the status byte with RQS (0x40) while service is requested; the poll
    /// ends the request (the SRQ line is released).
    int SerialPoll();
    /// True while the instrument holds SRQ asserted.
    bool RequestsService() const { return requesting; }
    /// Group execute trigger.
    void Trigger() { ++triggers; }

private:
    void Execute(std::string command) override;
    /// Taking an answer byte may change the summary (MAV), so SRQ is looked at again.
    void AnswerTaken() override { UpdateRequest(); }
    /// Raises SRQ when the summary newly matches the service request enable mask.
    void UpdateRequest();

    int address;
    int esr = 0x80;  ///< standard event register, power-on (PON) set
    int ese = 0x01;  ///< event status enable: OPC
    int sre = 0x20;  ///< service request enable: ESB
    bool requesting = false;
    bool summaryWas = false;
    unsigned triggers = 0;
};
