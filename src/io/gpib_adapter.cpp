#include "io/gpib_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "io/gpib_adapter_link.h"
#include "io/gpib_driver.h"
#include "io/instrument_session.h"

const int GPIB_ADAPTER_BAUDRATE = 115200;

namespace {

const char ESC = 27;
/// A read ends this long after its last byte when that byte ended a line.
const int line_end_quiet_ms = 60;
/// Status word of a completed operation: the adapter is controller in charge.
const int done_status = ni488::CMPL | ni488::CIC;

/// True when `answer` is a serial poll byte as the adapter gives it: decimal digits of a
/// value up to 255.
bool IsPollAnswer(const std::string& answer)
{
    return !answer.empty() && answer.size() <= 3 &&
           answer.find_first_not_of("0123456789") == std::string::npos &&
           std::atoi(answer.c_str()) <= 255;
}

/// Longest adapter name kept from a "++ver" answer.
constexpr size_t name_limit = 80;

/// The adapter's name from its "++ver" answer, as it came.
std::string AdapterNameOf(const std::string& version)
{
    const std::string v = TrimAnswer(version);
    // "Prologix GPIB-USB Controller version 6.101"
    const size_t controller = v.find(" Controller version ");
    if (v.compare(0, 9, "Prologix ") == 0 && controller != std::string::npos)
        return v.substr(0, controller) + " " + v.substr(controller + 20);
    // "AR488 GPIB controller, ver. 0.51.29, 18/03/2024"
    const size_t ver = v.find("ver. ");
    if (v.compare(0, 5, "AR488") == 0 && ver != std::string::npos) {
        std::string number = v.substr(ver + 5);
        number = TrimAnswer(number.substr(0, number.find(',')));
        return number.empty() ? "AR488" : "AR488 " + number;
    }
    return v;
}

int CopyText(char* buf, size_t size, const std::string& text)
{
    if (!buf || size == 0)
        return 0;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

} // namespace

std::string PrintableAnswer(const std::string& answer, size_t limit)
{
    std::string text;
    for (const char c : answer) {
        if (text.size() >= limit)
            break;
        const auto u = static_cast<unsigned char>(c);
        text += u >= 0x20 && u < 0x7f ? c : '?';
    }
    return text;
}

std::string GpibAdapterName(const std::string& version)
{
    return PrintableAnswer(AdapterNameOf(version), name_limit);
}

std::string GpibAdapterEscape(const char* data, size_t len)
{
    std::string out;
    out.reserve(len + len / 8 + 1);
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        if (c == ESC || c == '+' || c == '\r' || c == '\n')
            out += ESC;
        out += c;
    }
    return out;
}

/// The link's lock held for one call, with the link kept until the lock is let go.
struct GpibAdapter::Hold {
    std::shared_ptr<GpibAdapterLink> link;
    std::unique_lock<std::recursive_mutex> lock;
    explicit Hold(std::shared_ptr<GpibAdapterLink> held) : link(std::move(held))
    {
        if (link)
            lock = std::unique_lock<std::recursive_mutex>(link->Lock());
    }
};

GpibAdapter::GpibAdapter() = default;

GpibAdapter::~GpibAdapter()
{
    Close();
}

int GpibAdapter::IsOpen()
{
    Hold hold(link);
    return link && link->IsOpen() ? 1 : 0;
}

const std::string& GpibAdapter::Message() const
{
    return WasLost() ? lostMessage : message;
}

bool GpibAdapter::NoteLoss()
{
    if (lost)
        return true;
    if (!link || !link->WasLost())
        return false;
    lost = true;
    pending = 0;
    lastStatus = ni488::ERR;
    lastError = ni488::EDVR;
    lastCount = link->LostErrno();
    return true;
}

int GpibAdapter::Close()
{
    if (!link) {
        pending = 0;
        return 0;
    }
    Hold hold(link);
    if (link->IsOpen()) {
        // The rest of an answer under way is taken off the line before others use it.
        if (pending == 1 && link.use_count() > 1)
            FinishRead();
        EndRead();
        if (Use(true))
            Command("loc");  // may find the adapter gone
    }
    NoteLoss();
    link.reset();  // the port closes with the last device on it
    pending = 0;
    kept.clear();
    keptFrom = 0;
    return 0;
}

void GpibAdapter::EndRead()
{
    pending = 0;
    if (link)
        link->EndRead(this);
}

bool GpibAdapter::Command(const std::string& command)
{
    return link && link->Command(command);
}

bool GpibAdapter::Use(bool wait)
{
    if (!link || !link->IsOpen())
        return false;
    if (!link->IsFreeFor(this) && (!wait || !link->Claim(this)))
        return false;
    return link->Address(settings.adr1, settings.adr2) && link->ReadTimeout(busTimeout) &&
           link->Eoi(settings.eot != 0);
}

int GpibAdapter::BusTimeoutMs() const
{
    const int code = std::min(std::max(settings.timeout, 0), GPIB_TIMEOUT_CODES - 1);
    // The adapter waits 1 to 3000 ms; "None" waits the longest it can.
    return code == 0 ? 3000 : static_cast<int>(std::min(GpibTimeoutMs(code), 3000LL));
}

GpibResult GpibAdapter::Open(const char* devname, void* newSettings)
{
    Close();
    if (newSettings)
        settings = *static_cast<const GpibSettings*>(newSettings);
    if (static_cast<unsigned int>(settings.timeout) >= GPIB_TIMEOUT_CODES)
        settings.timeout = GPIB_TIMEOUT_CODES - 1;
    lost = false;
    pending = 0;
    serviceRequest = -1;
    adapterName.clear();
    portName = devname ? devname : "";
    lostMessage = "the adapter on " + portName + " was lost";
    lastStatus = lastError = lastCount = 0;

    if (portName.empty()) {
        message = "no adapter port is set";
        return GpibResult::NoController;
    }
    busTimeout = BusTimeoutMs();
    // Another device on the same adapter has set it up already (or is setting it up): this
    // one joins it. A new link is locked before others can find it, so they wait for its
    // set-up.
    std::unique_lock<std::mutex> registry(GpibAdapterLink::RegistryMutex());
    link = GpibAdapterLink::Find(portName);
    const bool fresh = !link;
    if (fresh) {
        link = GpibAdapterLink::Open(portName, &message);
        if (!link)
            return GpibResult::NoController;
    }
    Hold hold(link);
    registry.unlock();
    if (!fresh) {
        if (!link->IsSetUp()) {
            message = "no adapter answered on " + portName;
            link.reset();
            return GpibResult::NoController;
        }
        // A read of the other device under way ends first (it keeps its bytes).
        if (!link->Claim(this)) {
            lost = true;
            link.reset();
            return GpibResult::NoController;
        }
        adapterName = link->AdapterName();
    } else {
        std::string version;
        if (!AskVersion(&version)) {
            message = "no adapter answered on " + portName;
            link.reset();
            return GpibResult::NoController;
        }
        adapterName = GpibAdapterName(version); // not empty: AskVersion took text
        link->SetAdapterName(adapterName);
        const bool set = Command("mode 1") && Command("auto 0") && Command("eos 3") &&
                         link->Eoi(settings.eot != 0, true) && Command("eot_enable 0") &&
                         link->ReadTimeout(busTimeout, true);
        if (!set) {
            NoteLoss();
            link.reset();
            return GpibResult::NoController;
        }
    }
    message = adapterName + " on " + portName;

    if (!Use(true) || Poll() < 0) {
        if (NoteLoss()) {
            link.reset();
            return GpibResult::NoController;
        }
        message = "no instrument answers at address " + std::to_string(settings.adr1) + " (" +
                  adapterName + " on " + portName + ")";
        lastStatus = ni488::ERR;
        lastError = ni488::ENOL;
        link.reset();
        return GpibResult::NoListener;
    }
    if (!Command("clr")) {
        NoteLoss();
        link.reset();
        return GpibResult::NoController;
    }
    lastStatus = done_status;
    lastError = 0;
    lastCount = 0;
    return GpibResult::Ok;
}

int GpibAdapter::OpenTimeLimitMs() const
{
    // The adapter's answers are waited for up to 2 s, or the bus timeout set when longer.
    const int code = std::min(std::max(settings.timeout, 0), GPIB_TIMEOUT_CODES - 1);
    const long long bus = GpibTimeoutMs(code);
    return static_cast<int>(std::min<long long>(std::max<long long>(2 * answerTimeout, bus), INT32_MAX));
}

bool GpibAdapter::AskVersion(std::string* version)
{
    using Clock = std::chrono::steady_clock;
    // An AR488 on an Arduino restarts when its port opens and misses what comes meanwhile:
    // the question is asked again after a second without a byte, until the time limit. A
    // line once begun is read to its end, with gaps up to the limit.
    const int limit = OpenTimeLimitMs();
    const auto end = Clock::now() + std::chrono::milliseconds(limit);
    while (link->IsOpen() && !InstrumentWaitAbandoned()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        link->Drain();
        if (!Command("ver"))
            return false;
        const int first = static_cast<int>(std::min<long long>(left, std::max(answerTimeout, 1000)));
        const GpibAdapterLink::LineWait wait{first, limit, first + 2 * limit, 1024};
        if (link->AnswerLine(version, wait) && !TrimAnswer(*version).empty())
            return true;
        if (link->TakeOverlong())
            return false; // not an adapter's answer
    }
    return false;
}

int GpibAdapter::AskPoll(const std::string& command, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    link->Drain();
    if (!Command(command))
        return -1;
    // A late answer to an earlier question may come first: lines that are no poll byte are
    // passed over until the time is up.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || InstrumentWaitAbandoned())
            return -1;
        std::string answer;
        if (!link->AnswerLine(&answer, GpibAdapterLink::LineWait::Within(static_cast<int>(left), 1024))) {
            link->TakeOverlong();
            return -1;
        }
        if (IsPollAnswer(answer))
            return std::atoi(answer.c_str()) & 0xFF;
    }
}

int GpibAdapter::Poll()
{
    return AskPoll("spoll", busTimeout + answerTimeout);
}

int GpibAdapter::PollAddress(int pad)
{
    Hold hold(link);
    if (!IsOpen() || !link->Claim(this))
        return -1;
    return AskPoll("spoll " + std::to_string(pad), busTimeout + answerTimeout);
}

bool GpibAdapter::Listens(int pad)
{
    Hold hold(link);
    if (!IsOpen() || pending || pad < 0 || pad > 30 || !link->Claim(this))
        return false;
    // An empty address makes the adapter wait on the bus: a short wait for each of them.
    const int quick_ms = 100;
    const bool answers = link->ReadTimeout(quick_ms) &&
                         AskPoll("spoll " + std::to_string(pad), quick_ms + 150) >= 0;
    if (IsOpen())
        link->ReadTimeout(busTimeout);
    return answers;
}

std::string GpibAdapter::Query(int pad, const std::string& text)
{
    Hold hold(link);
    if (!IsOpen() || pending || !Use(true))
        return "";
    link->Drain();
    std::string answer;
    const auto wait = GpibAdapterLink::LineWait::Within(busTimeout + answerTimeout, kGpibAnswerLimit);
    if (link->Address(pad, 0) && link->Send(GpibAdapterEscape(text.data(), text.size()) + "\n") &&
        Command("read eoi") && !link->AnswerLine(&answer, wait)) {
        if (link->TakeOverlong()) {
            answerCut = true;
            link->Drain();
        }
        answer.clear();
    }
    return answer;
}

int GpibAdapter::Read(char* buf, size_t len)
{
    Hold hold(link);
    size_t fromFifo = TakeFromFifo(buf, len);
    if (fromFifo > 0)
        return static_cast<int>(fromFifo);
    if (len == 0)
        return 0;
    // What another device's need for the line made this device's read finish early.
    if (keptFrom < kept.size()) {
        const size_t n = std::min(len, kept.size() - keptFrom);
        std::memcpy(buf, kept.data() + keptFrom, n);
        keptFrom += n;
        if (keptFrom == kept.size()) {
            kept.clear();
            keptFrom = 0;
        }
        return static_cast<int>(n);
    }
    if (!link)
        return 0;
    if (NoteLoss())
        return -1;

    if (pending == 0) {
        // Another device's read in progress: this one asks again at its next turn.
        if (!Use(false))
            return NoteLoss() ? -1 : 0;
        const int stb = Poll();
        if (NoteLoss())
            return -1;
        if (stb >= 0 && (stb & 0x40))
            serviceRequest = stb;
        if (stb < 0 || !(stb & ni488::MAV))
            return 0;
        std::string read = "read eoi";
        if (settings.eosMode & 0x04)
            read = "read " + std::to_string(settings.eosChar);
        if (!Command(read)) {
            NoteLoss();
            return -1;
        }
        pending = 1;
        link->BeginRead(this);
        lastByte = std::chrono::steady_clock::now();
        sawLineEnd = false;
        lastCount = 0;
    }
    if (pending != 1)
        return 0;
    return ReadPart(buf, len);
}

int GpibAdapter::ReadPart(char* buf, size_t len)
{
    const int n = link ? link->ReadData(buf, len) : -1;
    if (n < 0) {
        NoteLoss();
        EndRead();
        return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (n > 0 && static_cast<size_t>(lastCount) + static_cast<size_t>(n) >= kGpibAnswerLimit) {
        // An answer this long is not read further: what came up to the limit is kept.
        const int room = static_cast<int>(kGpibAnswerLimit - static_cast<size_t>(lastCount));
        lastCount += room;
        GiveUpRead();
        return room;
    }
    if (n > 0) {
        lastByte = now;
        lastCount += n;
        const char last = buf[n - 1];
        sawLineEnd = last == '\n' ||
                     ((settings.eosMode & 0x04) && static_cast<uint8_t>(last) == settings.eosChar);
        return n;
    }
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastByte);
    if (sawLineEnd && quiet.count() >= line_end_quiet_ms) {
        EndRead();
        lastStatus = done_status | ni488::END;
        lastError = 0;
    } else if (quiet.count() >= busTimeout + answerTimeout) {
        // The adapter gave up on the bus (or the answer had no line end).
        EndRead();
        lastStatus = lastCount ? done_status | ni488::END
                               : done_status | ni488::ERR | ni488::TIMO;
        lastError = lastCount ? 0 : ni488::EABO;
    }
    return 0;
}

void GpibAdapter::FinishRead()
{
    // Bounded: by the answer limit (ReadPart), by a time limit for an answer that goes on
    // without end, and by a close that gives up waiting.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::max(2000, busTimeout + answerTimeout));
    char buf[4096];
    while (pending == 1) {
        if (InstrumentWaitAbandoned() || std::chrono::steady_clock::now() > end) {
            GiveUpRead();
            return;
        }
        const int n = ReadPart(buf, sizeof buf);
        if (n < 0)
            return;
        if (n > 0)
            kept.append(buf, static_cast<size_t>(n));
        else if (pending == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void GpibAdapter::GiveUpRead()
{
    EndRead();
    answerCut = true;
    lastStatus = done_status | ni488::ERR;
    lastError = ni488::EABO;
    if (link)
        link->Drain();
}

int GpibAdapter::Write(const char* buf, size_t len)
{
    Hold hold(link);
    if (!IsOpen() || len == 0)
        return 0;
    if (!Use(true) || !link->Send(GpibAdapterEscape(buf, len) + "\n")) {
        NoteLoss();
        return -1;
    }
    lastStatus = done_status;
    lastError = 0;
    lastCount = static_cast<int>(len);
    return static_cast<int>(len);
}

IoctlResult GpibAdapter::Ioctl(int request, void* arg)
{
    Hold hold(link);
    int* value = static_cast<int*>(arg);
    // A request that answers on the adapter's line must not mix with a read in progress:
    // this device's own read is given up, another device's is finished first.
    auto simple = [&](const std::string& command) -> IoctlResult {
        if (!IsOpen())
            return IoctlResult::Failed;
        EndRead();
        if (!Use(true))
            return IoctlResult::Failed;
        link->Drain();
        if (!Command(command))
            return IoctlResult::Failed;
        lastStatus = done_status;
        return IoctlResult::Ok;
    };
    switch (request) {
    case IOCTL_RESET:
        return simple("clr");
    case IOCTL_GPIB_SERIAL_POLL: {
        if (!IsOpen())
            return IoctlResult::Closed;
        if (!value)
            return IoctlResult::Failed;
        // The answer of a read (also another device's) is still on the adapter's line:
        // poll after it.
        if (pending || !link->IsFreeFor(this))
            return IoctlResult::Busy;
        if (!Use(false))
            return IoctlResult::Failed;
        const int stb = Poll();
        if (stb < 0) {
            if (!NoteLoss()) {
                lastStatus = ni488::ERR | ni488::TIMO;
                lastError = ni488::EABO;
            }
            return IoctlResult::Failed;
        }
        *value = static_cast<signed char>(stb);
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_GET_STATUS:
        if (!value)
            return IoctlResult::Failed;
        *value = lastStatus;
        return IoctlResult::Ok;
    case IOCTL_GPIB_GET_ERROR:
        if (!value)
            return IoctlResult::Failed;
        *value = lastError;
        return IoctlResult::Ok;
    case IOCTL_GPIB_GET_LINES: {
        if (!IsOpen() || !value || pending || !link->IsFreeFor(this))
            return IoctlResult::Failed;
        link->Drain();
        std::string answer;
        if (!Command("srq") || !link->AnswerLine(&answer, GpibAdapterLink::LineWait::Within(answerTimeout)) ||
            (answer != "0" && answer != "1"))
            return IoctlResult::Failed;
        // Only the SRQ line is known: reported (low byte) and its state (high byte).
        *value = 0x20 | (answer == "1" ? 0x2000 : 0);
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_SET_TIMEOUT: {
        if (!IsOpen() || !value)
            return IoctlResult::Failed;
        EndRead();
        if (!Use(true))
            return IoctlResult::Failed;
        link->Drain();
        const unsigned ms = static_cast<unsigned>(*value);
        busTimeout = ms <= 1 ? 3000 : static_cast<int>(std::min(ms, 3000u));
        if (!link->ReadTimeout(busTimeout, true))
            return IoctlResult::Failed;
        lastStatus = done_status;
        return IoctlResult::Ok;
    }
    case IOCTL_GPIB_GO_LOCAL:
        return simple("loc");
    case IOCTL_GPIB_REMOTE_ENABLE:
        return simple("mode 1");
    case IOCTL_GPIB_INTERFACE_CLEAR:
        return simple("ifc");
    case IOCTL_GPIB_TRIGGER:
        return simple("trg");
    case IOCTL_GPIB_LOCAL_LOCKOUT:
        return simple("llo");
    default:
        return IoctlResult::Failed;
    }
}

int GpibAdapter::ErrorText(char* buf, size_t size)
{
    Hold hold(link);
    // Nothing to cancel in a library: the read in progress just ends here.
    EndRead();
    return wxGPIB_x::ErrorText(buf, size);
}

int GpibAdapter::SettingsText(char* buf, size_t size)
{
    Hold hold(link);
    std::string text = settings.Text();
    if (!adapterName.empty())
        text += " " + adapterName;
    text += " " + portName;
    return CopyText(buf, size, text);
}
