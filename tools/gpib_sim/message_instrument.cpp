/*
 * Turns written bytes into commands for Execute and hands the answer back byte by byte. What a
 * derived class passes to Answer is what Take then drains.
 */
#include "message_instrument.h"

void MessageInstrument::Receive(const char* data, size_t len, bool end)
{
    for (size_t i = 0; i < len; ++i) {
        if (data[i] == '\n') {
            Execute(input);
            input.clear();
        } else {
            input += data[i];
        }
    }
    if (end && !input.empty()) {
        Execute(input);
        input.clear();
    }
}

bool MessageInstrument::Take(char* ch, bool* last)
{
    if (!HasOutput())
        return false;
    *ch = output[sent++];
    *last = !HasOutput();
    // Emptied before AnswerTaken runs, so an answer made there is not wiped.
    if (*last) {
        output.clear();
        sent = 0;
    }
    AnswerTaken();
    return true;
}

void MessageInstrument::Clear()
{
    input.clear();
    output.clear();
    sent = 0;
}

void MessageInstrument::Answer(const std::string& text)
{
    output = text + "\n";
    sent = 0;
}
