#include "io/answer_time.h"

void AnswerTime::Sent(Clock::time_point when)
{
    sent = when;
    waiting = true;
    measured = false;
    // The reader may have got the answer between the end of the write and this call.
    if (any_arrival && last_arrival >= when)
        Arrived(last_arrival);
}

void AnswerTime::Arrived(Clock::time_point when)
{
    last_arrival = when;
    any_arrival = true;
    if (!waiting || when < sent)
        return; // nothing asked, or bytes that came while the line was still going out
    waiting = false;
    measured = true;
    answer = when - sent;
}

bool AnswerTime::Take(Clock::duration& out)
{
    if (!measured)
        return false;
    measured = false;
    out = answer;
    return true;
}
