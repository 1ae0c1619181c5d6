#pragma once
/// What every simulated instrument shares: commands gathered from writes, one answer read back.

#include <string>

/// Gathers the bytes of writes into commands (ended by a line feed or by a write that carried
/// END) and hands each to `Execute`; holds the one answer being read, byte by byte.
class MessageInstrument {
public:
    virtual ~MessageInstrument() = default;

    /// Takes the bytes of a write; `end`: the write's last byte carried END.
    void Receive(const char* data, size_t len, bool end);
    /// True while an answer waits to be read.
    bool HasOutput() const { return sent < output.size(); }
    /// Takes the next byte of the answer; `*last` is set on its final byte. False if none.
    bool Take(char* ch, bool* last);
    /// Device clear: drops a half-received command and an unread answer.
    void Clear();

protected:
    /// Runs one complete command.
    virtual void Execute(std::string command) = 0;
    /// Called after each answer byte is taken.
    virtual void AnswerTaken() {}
    /// Makes `text` and a line feed the answer; a new answer replaces one nobody read.
    void Answer(const std::string& text);

private:
    std::string input;   ///< bytes of a command not yet complete
    std::string output;  ///< the answer being read
    size_t sent = 0;     ///< bytes of `output` already read
};
