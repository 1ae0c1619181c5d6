// vantri-instrument: a simulated line-oriented lab instrument on a pseudo-terminal (or on a
// given port), for trying vantri without hardware and for testing it end to end.

#include "line_instrument.h"
#include "stream_source.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The defaults quoted here repeat the initial values in Options; change both together.
const char* const usage_text =
    "Usage: vantri-instrument [options]\n"
    "A simulated lab instrument. It makes a pseudo-terminal (or opens --port), prints the\n"
    "port's path as its first line of output, and answers lines ended by LF, CR or CR LF:\n"
    "  *IDN?                         its identification\n"
    "  MEAS?, MEAS:VOLT?, READ?      a changing reading\n"
    "  *TRG                          starts the stream waiting for it (no answer)\n"
    "  anything else                 is echoed back\n"
    "It runs until SIGTERM or SIGINT.\n"
    "\n"
    "Options:\n"
    "  --port PATH        use this port (a tty or one side of a socat pair) instead of a\n"
    "                     new pseudo-terminal\n"
    "  --link PATH        make a symbolic link PATH to the pseudo-terminal (removed at exit)\n"
    "  --answer-end END   what ends answers and streamed lines: crlf (default), lf or cr\n"
    "  --stream KIND      stream by itself: 'lines' (numbered text lines) or 'binary'\n"
    "                     (random bytes)\n"
    "  --rate N           stream N bytes a second (default 1000)\n"
    "  --seconds S        stream for S seconds (default 5): rate x seconds bytes in all\n"
    "  --seed N           start of the random bytes (default 1)\n"
    "  --trigger          start the stream at the command *TRG instead of at once\n"
    "  --transcript FILE  write every byte received to FILE, unchanged, as it arrives\n"
    "  -h, --help         show this text\n";

// This type is one that a signal handler may write while the main flow reads it.
volatile sig_atomic_t stop_signal = 0;

// Storing the number is all that happens here; the loop in Run sees it once the interrupted wait
// returns, and cleanup then runs in normal code.
void OnStopSignal(int signal_number)
{
    stop_signal = signal_number;
}

/// Everything the command line chose.
struct Options {
    // Empty means that a new pseudo-terminal is made.
    std::string port;
    // Empty means no link; it cannot be combined with `port`.
    std::string link;
    std::string answer_end = "\r\n";
    bool stream = false;
    StreamSource::Kind stream_kind = StreamSource::Kind::lines;
    double rate = 1000;
    double seconds = 5;
    uint32_t seed = 1;
    bool trigger = false;
    // Empty means that nothing is recorded.
    std::string transcript;
};

/// Parses a number that must be positive (or, with `zero_ok`, zero); false if it is not one.
bool ParseNumber(const char* text, double* value, bool zero_ok = false)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // `errno` catches overflow such as "1e999", `end` catches empty text and trailing characters
    // such as "10x". The range test is negated so that NaN, which fails every comparison, is
    // refused too.
    if (errno != 0 || end == text || *end != '\0' || !(v > 0 || (zero_ok && v == 0)))
        return false;
    *value = v;
    return true;
}

/// Fills `options` from the command line; returns -1 to go on, else the exit code.
int ParseOptions(int argc, char** argv, Options* options)
{
    // The values start above any character code, so a long option cannot be mistaken for 'h' or
    // for the '?' that getopt_long returns on an error.
    enum { opt_port = 1000, opt_link, opt_answer_end, opt_stream, opt_rate, opt_seconds,
           opt_seed, opt_trigger, opt_transcript };
    static const option long_options[] = {
        {"port", required_argument, nullptr, opt_port},
        {"link", required_argument, nullptr, opt_link},
        {"answer-end", required_argument, nullptr, opt_answer_end},
        {"stream", required_argument, nullptr, opt_stream},
        {"rate", required_argument, nullptr, opt_rate},
        {"seconds", required_argument, nullptr, opt_seconds},
        {"seed", required_argument, nullptr, opt_seed},
        {"trigger", no_argument, nullptr, opt_trigger},
        {"transcript", required_argument, nullptr, opt_transcript},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Reports and yields exit code 2, so a case can do both in one return statement.
    auto bad = [](const char* what, const char* value) {
        std::fprintf(stderr, "vantri-instrument: bad %s '%s' (see --help)\n", what, value);
        return 2;
    };
    int c;
    while ((c = getopt_long(argc, argv, "h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case opt_port: options->port = optarg; break;
        case opt_link: options->link = optarg; break;
        case opt_answer_end:
            if (std::strcmp(optarg, "crlf") == 0)
                options->answer_end = "\r\n";
            else if (std::strcmp(optarg, "lf") == 0)
                options->answer_end = "\n";
            else if (std::strcmp(optarg, "cr") == 0)
                options->answer_end = "\r";
            else
                return bad("line end", optarg);
            break;
        case opt_stream:
            options->stream = true;
            if (std::strcmp(optarg, "lines") == 0)
                options->stream_kind = StreamSource::Kind::lines;
            else if (std::strcmp(optarg, "binary") == 0)
                options->stream_kind = StreamSource::Kind::binary;
            else
                return bad("stream kind", optarg);
            break;
        case opt_rate:
            if (!ParseNumber(optarg, &options->rate))
                return bad("rate", optarg);
            break;
        case opt_seconds:
            if (!ParseNumber(optarg, &options->seconds))
                return bad("number of seconds", optarg);
            break;
        case opt_seed: {
            double seed = 0;
            // The upper bound is the largest uint32_t. It is checked before the cast, because
            // converting a double outside the target's range is undefined. A fraction is cut off:
            // 2.9 becomes 2.
            if (!ParseNumber(optarg, &seed, true) || seed > 4294967295.0)
                return bad("seed", optarg);
            options->seed = static_cast<uint32_t>(seed);
            break;
        }
        case opt_trigger: options->trigger = true; break;
        case opt_transcript: options->transcript = optarg; break;
        // getopt_long has already printed what was wrong, so a pointer to the help is enough.
        default:
            std::fputs("Try 'vantri-instrument --help'.\n", stderr);
            return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "vantri-instrument: unexpected argument '%s'\n", argv[optind]);
        return 2;
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (!options->link.empty() && !options->port.empty()) {
        std::fputs("vantri-instrument: --link goes with a pseudo-terminal, not --port\n",
                   stderr);
        return 2;
    }
    return -1;
}

/// Raw line settings (no echo, no line editing, no translation) if `fd` is a terminal.
void MakeRaw(int fd)
{
    termios t;
    // This fails for anything that is not a terminal, which is then used with the settings it has.
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}

/// The instrument's end of the line.
struct Line {
    int fd = -1;          ///< where the instrument reads and writes
    int keep_open = -1;   ///< our own descriptor of the pseudo-terminal's program side
    std::string path;     ///< what the program opens
};

/// Makes a pseudo-terminal pair. The slave side stays open here too, so the program can
/// close and reopen it without the master seeing a hang-up.
bool OpenPty(Line* line)
{
    line->fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The order matters: the slave side must be granted and unlocked before it can be opened
    // below.
    if (line->fd < 0 || grantpt(line->fd) != 0 || unlockpt(line->fd) != 0) {
        std::perror("vantri-instrument: pseudo-terminal");
        return false;
    }
    const char* name = ptsname(line->fd);
    if (!name) {
        std::perror("vantri-instrument: ptsname");
        return false;
    }
    // Copied at once, since ptsname may return a static buffer that a later call overwrites.
    line->path = name;
    line->keep_open = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->keep_open < 0) {
        std::perror("vantri-instrument: opening the pseudo-terminal");
        return false;
    }
    // Raw mode has to be set before the instrument sends anything. With the terminal's default
    // echo its own answers would come back to it as input and be answered again.
    MakeRaw(line->keep_open);
    return true;
}

// Opens an existing port. `keep_open` stays -1 here, so a far end that goes away can show up in
// Run as a closed line.
bool OpenPort(const std::string& path, Line* line)
{
    line->fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->fd < 0) {
        std::fprintf(stderr, "vantri-instrument: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    line->path = path;
    MakeRaw(line->fd);
    return true;
}

/// Points the symbolic link `link` at `target`, replacing an older link (never a file).
bool MakeLink(const std::string& link, const std::string& target)
{
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone is found and replaced as
    // well.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "vantri-instrument: %s exists and is not a link\n",
                         link.c_str());
            return false;
        }
        // symlink fails if the name exists, so the old link has to go first.
        unlink(link.c_str());
    }
    if (symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "vantri-instrument: cannot make the link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

/// Removes the link if it still points at `target`.
void RemoveLink(const std::string& link, const std::string& target)
{
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length. Comparing the
    // target spares a link that has meanwhile been pointed at another terminal.
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<size_t>(n)) == target)
        unlink(link.c_str());
}

/// Writes all of `bytes` to a file (the transcript); false on a failure.
bool WriteAll(int fd, const char* bytes, size_t len)
{
    // write may accept fewer bytes than asked; the loop moves on by what was taken and repeats a
    // call that a signal interrupted.
    while (len > 0) {
        const ssize_t n = write(fd, bytes, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

/// Answers and streams until a stop signal or until the line fails; returns the exit code.
int Run(const Options& options, const Line& line, int transcript)
{
    using clock = std::chrono::steady_clock;
    // Beyond this many bytes waiting to go out the instrument stops reading (as a device with
    // a full buffer would) until the program takes its answers.
    constexpr size_t out_limit = 1 << 20;
    // Streamed bytes are made a piece at a time, so answers find their place in between.
    constexpr size_t stream_piece = 4096;

    // Without O_NONBLOCK a write larger than the line can take would stall the loop, and with it
    // reading and the stop signals.
    fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
    LineInstrument instrument(options.answer_end);
    std::unique_ptr<StreamSource> stream;
    if (options.stream) {
        // Adding 0.5 before the cast rounds to the nearest byte: 1000 x 5 gives 5000, and 0.3 x 5
        // = 1.5 gives 2.
        const double total = options.rate * options.seconds;
        stream = std::make_unique<StreamSource>(options.stream_kind,
                                                static_cast<uint64_t>(total + 0.5),
                                                options.rate, options.answer_end, options.seed);
    }
    // With a trigger this stays false until "*TRG" arrives; without a stream it stays false for
    // the whole run.
    bool streaming = stream && !options.trigger;
    clock::time_point stream_start = clock::now();
    bool stream_reported = false;

    sigset_t no_signals;
    // An empty mask lets the blocked stop signals through for the length of the ppoll call.
    sigemptyset(&no_signals);
    std::string out;
    char buf[4096];
    while (!stop_signal) {
        // Hand out the stream bytes that are due.
        int wait_ms = -1;
        // The wait of -1 set above means no timeout: if no stream is running, just traffic or a
        // signal wakes the loop.
        if (streaming && !stream->Done()) {
            const double elapsed =
                std::chrono::duration<double>(clock::now() - stream_start).count();
            // Nothing more is taken from the stream while a full piece is still waiting, so a slow
            // reader does not make `out` grow with streamed data.
            if (out.size() < stream_piece)
                out += stream->Take(elapsed, stream_piece);
            if (!stream->Done() && out.empty()) {
                const double next = stream->NextDue() - elapsed;
                // The cast cuts fractions, so 1 is added: 0.4 ms becomes 1 ms instead of 0, which
                // would spin, and 12.7 ms becomes 13.
                wait_ms = next <= 0 ? 0 : static_cast<int>(next * 1000) + 1;
            } else if (!stream->Done()) {
                // Bytes are still waiting to go out. POLLOUT normally wakes the loop sooner; the
                // 10 ms limit keeps the stream topped up if the line is full.
                wait_ms = 10;
            }
        }
        // Waiting for `out` to drain makes the reported time include the delivery of the last
        // byte. The flag keeps the message to one per run.
        if (streaming && stream->Done() && out.empty() && !stream_reported) {
            stream_reported = true;
            const double elapsed =
                std::chrono::duration<double>(clock::now() - stream_start).count();
            std::fprintf(stderr, "vantri-instrument: streamed %llu bytes in %.2f s\n",
                         static_cast<unsigned long long>(stream->Given()), elapsed);
        }

        pollfd p{line.fd, 0, 0};
        // Leaving out POLLIN is what stops the reading; bytes then pile up on the line until `out`
        // shrinks below the limit.
        if (out.size() < out_limit)
            p.events |= POLLIN;
        // Asked for just when there is something to send, since an idle line is nearly always
        // writable and would wake the loop without end.
        if (!out.empty())
            p.events |= POLLOUT;
        // 1500 ms becomes 1 s and 500000000 ns. For -1 the value is meaningless, and a null
        // pointer is passed in its place.
        timespec timeout{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
        // Stop signals are blocked except while waiting here, so none is missed.
        const int ready = ppoll(&p, 1, wait_ms < 0 ? nullptr : &timeout, &no_signals);
        if (ready < 0) {
            // Back to the loop condition, which ends the run if the signal was a stop signal.
            if (errno == EINTR)
                continue;
            std::perror("vantri-instrument: poll");
            return 1;
        }
        // Hang-up and error are reported even when not asked for. They go through read as well, so
        // that its result decides whether the line is really gone.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(line.fd, buf, sizeof buf);
            if (n > 0) {
                // Recorded before the instrument interprets anything, so the file holds the raw
                // bytes, line ends included.
                if (transcript >= 0 && !WriteAll(transcript, buf, static_cast<size_t>(n))) {
                    std::perror("vantri-instrument: transcript");
                    return 1;
                }
                // Receive returns just the answers, so a trigger is noticed by comparing the count
                // before and after. Answers from the same read are already in `out` and go ahead
                // of the stream.
                const unsigned long triggers = instrument.Triggers();
                out += instrument.Receive(buf, static_cast<size_t>(n));
                // `streaming` is not reset once set, so a further "*TRG" neither restarts nor
                // repeats the stream. The clock starts at the trigger, so time spent waiting for
                // it makes no bytes due.
                if (stream && instrument.Triggers() != triggers && !streaming) {
                    streaming = true;
                    stream_start = clock::now();
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The far end went away for good (only a given port can do that).
                std::fprintf(stderr, "vantri-instrument: %s closed\n", line.path.c_str());
                return 1;
            }
        }
        // Tried without looking at POLLOUT, so a fresh answer leaves in the same round. If the
        // line is full, EAGAIN leaves the bytes in `out` for a later round; a partial write
        // removes just what was sent.
        if (!out.empty()) {
            const ssize_t n = write(line.fd, out.data(), out.size());
            if (n > 0)
                out.erase(0, static_cast<size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "vantri-instrument: writing to %s: %s\n",
                             line.path.c_str(), std::strerror(errno));
                return 1;
            }
        }
    }
    // Reached by a stop signal alone; the failures above return 1.
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    const int parsed = ParseOptions(argc, argv, &options);
    // Covers the help text (0) and bad usage (2), before any terminal or file is opened.
    if (parsed >= 0)
        return parsed;

    // The stop signals only arrive while the main loop waits (see Run).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGHUP);
    // Blocked before the handlers are installed. A signal that comes between the loop's test of
    // `stop_signal` and ppoll stays pending and interrupts that wait.
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A write to a pipe or socket whose reader is gone then fails with EPIPE, which Run reports,
    // instead of killing the process before the link is removed.
    signal(SIGPIPE, SIG_IGN);

    Line line;
    if (options.port.empty() ? !OpenPty(&line) : !OpenPort(options.port, &line))
        return 1;
    int transcript = -1;
    if (!options.transcript.empty()) {
        // An older transcript is emptied at each start.
        transcript = open(options.transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0644);
        if (transcript < 0) {
            std::fprintf(stderr, "vantri-instrument: cannot write %s: %s\n",
                         options.transcript.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // Made before the path is printed, so whoever waits for that first line can use the link right
    // away.
    if (!options.link.empty() && !MakeLink(options.link, line.path))
        return 1;

    std::printf("%s\n", line.path.c_str());
    // Output to a pipe is buffered in blocks; without the flush a script reading the path would
    // wait until the instrument exits.
    std::fflush(stdout);

    const int code = Run(options, line, transcript);

    // Done whether Run ended by a signal or by a failure, and before the terminal is closed, while
    // the link still leads somewhere.
    if (!options.link.empty())
        RemoveLink(options.link, line.path);
    if (transcript >= 0)
        close(transcript);
    // Still -1 when a port was given.
    if (line.keep_open >= 0)
        close(line.keep_open);
    close(line.fd);
    return code;
}
