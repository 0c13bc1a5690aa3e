// The trace written as trace-event JSON: one process ("Quorin kernel"),
// one track (thread) per flow. A flow's time on the processor is a slice
// from the switch into it to the switch away from it, carrying where it
// came from and why; everything else is an instant on the track of the flow
// it concerns, and each message delivered is an arrow from its send to its
// receipt.
#include <charconv>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "kernel/core/trace_ring.h"
#include "kernel/dispatcher.h"
#include "kernel/machine/tick_decision.h"

namespace quorin::trace {

namespace {

// Indexed by the number of a TWhy value, so the order must follow that enum; Slice checks Detail <
// 8 before it looks here.
constexpr const char* kWhyNames[] = {"yield", "tick", "sleep", "message wait", "punishment", "unlock", "deferred",
                                     "ended"};
// Indexed by a Tick event's Detail; the last entry, index 4, belongs to kPolled.
constexpr const char* kAnswerNames[] = {"tick: switch", "tick: defer", "tick: refuse", "tick: hold", "tick: polled"};
constexpr const char* kModeNames[] = {"pseudo", "real", "force"};

class TJson {
 public:
  explicit TJson(std::size_t reserve) { Out.reserve(reserve); }
  TJson& Raw(const char* s) {
    Out += s;
    return *this;
  }
  TJson& Int(int64_t v) {
    char buf[24];
    // The longest int64_t takes 20 characters, so buf cannot overflow. to_chars writes no
    // terminator, hence the append up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr);
    return *this;
  }
  // Microseconds with three decimals, from nanoseconds.
  TJson& Us(int64_t ns) {
    // A time before the trace's start counts as 0; the digit arithmetic below needs a value that
    // is not negative. 1234567 ns comes out as 1234.567.
    if (ns < 0) ns = 0;
    Int(ns / 1000);
    char frac[4] = {char('0' + ns / 100 % 10), char('0' + ns / 10 % 10), char('0' + ns % 10), '\0'};
    Out += '.';
    Out += frac;
    return *this;
  }
  // A string, escaped so that any byte gives valid JSON (bytes above 127
  // are taken as Latin-1).
  TJson& Str(const char* s) {
    Out += '"';
    for (; *s != '\0'; ++s) {
      const auto c = static_cast<unsigned char>(*s);
      if (c == '"' || c == '\\') {
        Out += '\\';
        Out += char(c);
      } else if (c < 0x20 || c >= 0x7f) {
        static constexpr char kHex[] = "0123456789abcdef";
        Out += "\\u00";
        Out += kHex[c >> 4];
        Out += kHex[c & 15];
      } else {
        Out += char(c);
      }
    }
    Out += '"';
    return *this;
  }
  std::string Out;
};

int64_t TidOf(uint32_t flow) { return flow == kUiContextFlow ? 0 : int64_t(flow); }

class TWriter {
 public:
  // Names points into copy.NameText and Copy is a reference, so the copy must outlive the writer
  // unchanged. When an Id is listed twice, the later name holds. The size reserved is an estimate
  // that spares regrowth, not a limit.
  explicit TWriter(const TCopy& copy) : Copy(copy), J(copy.Events.size() * 110 + 4096) {
    for (const auto& [id, at] : copy.Names) Names[id] = copy.NameText.data() + at;
  }

  std::string Build() {
    J.Raw("{\"displayTimeUnit\":\"ms\",\"otherData\":{\"recorded\":").Int(int64_t(Copy.Recorded));
    J.Raw(",\"overwritten\":").Int(int64_t(Copy.Overwritten));
    J.Raw(",\"capacity\":").Int(Copy.Capacity);
    J.Raw(",\"hz\":").Int(Copy.Hz);
    J.Raw(",\"mode\":").Str(Copy.Mode < 3 ? kModeNames[Copy.Mode] : "?");
    J.Raw("},\"traceEvents\":[\n");
    J.Raw("{\"ph\":\"M\",\"name\":\"process_name\",\"pid\":1,\"args\":{\"name\":\"Quorin kernel\"}}");
    Track(kUiContextFlow);
    // A first pass declares each track once. Other is a flow only in these three kinds: in a Sleep
    // it is a clock count and in a Priority the old priority, which must not become tracks.
    for (const TEvent& e : Copy.Events) {
      Track(e.Flow);
      if (e.Kind == TKind::Switch || ((e.Kind == TKind::Send || e.Kind == TKind::Receive) && e.Other != 0))
        Track(e.Other);
    }
    bool running = false;
    uint32_t flow = 0;
    const TEvent* in = nullptr;  // the switch into the running flow
    int64_t since = 0;
    for (const TEvent& e : Copy.Events) {
      const int64_t at = Ns(e.Stamp);
      if (e.Kind == TKind::Switch) {
        // The first switch tells who ran before it. That flow's slice starts at the oldest event
        // held and has no cause to show, since in is still null.
        if (!running) {
          running = true;
          flow = e.Flow;
          since = Ns(Copy.Events.front().Stamp);
        }
        Slice(flow, since, at, in);
        flow = e.Other;
        since = at;
        in = &e;
        continue;
      }
      Instant(e, at);
    }
    // Without a switch nobody knows who ran, so no slice is drawn; this also keeps back() off an
    // empty list. The last slice runs to the moment of the copy if the trace was still recording,
    // else to the last event.
    if (running) {
      const int64_t end = Copy.Recording ? Ns(Copy.CopyStamp) : Ns(Copy.Events.back().Stamp);
      Slice(flow, since, std::max(end, since), in);
    }
    J.Raw("\n]}\n");
    // Moves the text out, so Build works once per writer.
    return std::move(J.Out);
  }

 private:
  // The unsigned difference is read as signed, so a stamp just before StartStamp gives a small
  // negative time, not a huge one. At 0.5 ns per count, 3000 counts give 1500 ns.
  int64_t Ns(uint64_t stamp) const { return int64_t(double(int64_t(stamp - Copy.StartStamp)) * Copy.NsPerCount); }

  // For a flow without a name the result points into Unknown and holds only until the next such
  // call, so callers write it out at once.
  const char* NameOf(uint32_t flow) {
    if (flow == kUiContextFlow) return "UI context";
    const auto it = Names.find(flow);
    if (it != Names.end()) return it->second;
    Unknown = "process " + std::to_string(flow);
    return Unknown.c_str();
  }

  void Track(uint32_t flow) {
    if (!Tracks.emplace(flow, true).second) return;
    const int64_t tid = TidOf(flow);
    J.Raw(",\n{\"ph\":\"M\",\"name\":\"thread_name\",\"pid\":1,\"tid\":").Int(tid);
    J.Raw(",\"args\":{\"name\":").Str(NameOf(flow)).Raw("}}");
    J.Raw(",\n{\"ph\":\"M\",\"name\":\"thread_sort_index\",\"pid\":1,\"tid\":").Int(tid);
    J.Raw(",\"args\":{\"sort_index\":").Int(tid).Raw("}}");
  }

  // Leaves the JSON object open; the caller adds its own fields and the closing brace.
  void Head(const char* ph, const char* name, uint32_t flow, int64_t at) {
    J.Raw(",\n{\"ph\":\"").Raw(ph).Raw("\",\"name\":").Str(name);
    J.Raw(",\"pid\":1,\"tid\":").Int(TidOf(flow)).Raw(",\"ts\":").Us(at);
  }

  // in is the switch that began this slice, not the one that ended it.
  void Slice(uint32_t flow, int64_t from, int64_t to, const TEvent* in) {
    Head("X", NameOf(flow), flow, from);
    J.Raw(",\"dur\":").Us(to - from).Raw(",\"args\":{");
    if (in != nullptr) {
      J.Raw("\"from\":").Int(TidOf(in->Flow));
      J.Raw(",\"why\":").Str(in->Detail < 8 ? kWhyNames[in->Detail] : "?");
      if (in->Extra != 0) J.Raw(",\"start\":true");
      J.Raw(",\"ms\":").Int(in->ClockMs);
    }
    J.Raw("}}");
  }

  void Instant(const TEvent& e, int64_t at) {
    const char* name = "?";
    switch (e.Kind) {
      case TKind::Tick: name = e.Detail <= kPolled ? kAnswerNames[e.Detail] : "tick"; break;
      case TKind::Sleep: name = "sleep"; break;
      case TKind::Wake: name = "wake"; break;
      case TKind::Send: name = "send"; break;
      case TKind::Receive: name = "receive"; break;
      case TKind::Start: name = "start"; break;
      case TKind::Stop: name = "stop"; break;
      case TKind::Restart: name = "restart"; break;
      case TKind::Delete: name = "delete"; break;
      case TKind::Priority: name = e.Detail != 0 ? "punishment" : "priority"; break;
      case TKind::Switch: break;
    }
    Head("i", name, e.Flow, at);
    J.Raw(",\"s\":\"t\",\"args\":{\"ms\":").Int(e.ClockMs);
    switch (e.Kind) {
      case TKind::Tick:
        if (e.Value > 1) J.Raw(",\"ticks\":").Int(e.Value);  // the timer missed some
        break;
      case TKind::Sleep: J.Raw(",\"ticks\":").Int(e.Value); break;
      case TKind::Wake: J.Raw(",\"by\":").Str(e.Detail != 0 ? "resume" : "delay"); break;
      case TKind::Send:
      case TKind::Receive:
        J.Raw(e.Kind == TKind::Send ? ",\"to\":" : ",\"from\":");
        if (e.Other != 0)
          J.Str(NameOf(e.Other));
        else
          J.Raw("null");
        J.Raw(",\"number\":").Int(e.Value).Raw(",\"result\":").Str(ResultText(KernelResult(e.Extra)));
        break;
      case TKind::Priority: J.Raw(",\"old\":").Int(e.Other).Raw(",\"new\":").Int(e.Value); break;
      default: break;
    }
    J.Raw("}}");
    // A delivered message: an arrow from the send to the receipt.
    if ((e.Kind == TKind::Send || e.Kind == TKind::Receive) && e.Extra == krOk && e.Value != 0) {
      // The viewer pairs the two ends by id, the message number, cast so that it is never
      // negative. Failed calls and number 0 draw no arrow.
      Head(e.Kind == TKind::Send ? "s" : "f", "message", e.Flow, at);
      J.Raw(",\"cat\":\"message\",\"id\":").Int(uint32_t(e.Value));
      // Ties the arrow's end to the slice around the receipt; by default it would go to the next
      // slice.
      if (e.Kind == TKind::Receive) J.Raw(",\"bp\":\"e\"");
      J.Raw("}");
    }
  }

  const TCopy& Copy;
  TJson J;
  std::unordered_map<uint32_t, const char*> Names;
  std::unordered_map<uint32_t, bool> Tracks;
  std::string Unknown;
};

}  // namespace

bool WriteJson(const TCopy& copy, const char* path) {
  const std::string text = TWriter(copy).Build();
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first so that the file is closed even after a short write; it also reports errors
  // in flushing the buffer.
  return std::fclose(f) == 0 && written;
}

}  // namespace quorin::trace
