// Process control by name and priorities on the simulated machine.
#include <string>
#include <utility>

#include "agent.h"

namespace quorin::test {
namespace {

void Idle() {
  for (;;) Yield();
}

// Appends its name's first letter at every turn.
void Polite() {
  const char letter = GetCurrentName()[0];
  for (;;) {
    Trace += letter;
    Yield();
  }
}

using ControlByName = AgentKernel;

// What a by-name call did to its target, seen from the fields it touches.
struct TEffect {
  uint16_t LockCount;
  int16_t Delay;
  uint16_t State;
  bool Registered;
};

struct TByNameCase {
  const char* What;
  KernelResult (*Call)(const char* name);
  const char* Name;
  bool FromProcess;  // called by the agent "Caller", else by the UI context
  KernelResult Want;
  TEffect WantEffect;  // on "Target" (starts locked once, awake, active)
};

KernelResult Suspend0(const char* name) { return SuspendProcess(name, 0); }
KernelResult SuspendMinus5(const char* name) { return SuspendProcess(name, -5); }
KernelResult Suspend1(const char* name) { return SuspendProcess(name, 1); }
KernelResult Suspend1000(const char* name) { return SuspendProcess(name, 1000); }

TEST_F(ControlByName, CallsResolveTheNameAndInvokeTheOperation) {
  Start(smReal, 100);
  constexpr TEffect kUntouched{1, 0, psActive, true};
  const TByNameCase cases[] = {
      {"lock", &LockProcess, "Target", false, krOk, {2, 0, psActive, true}},
      {"unlock", &UnlockProcess, "Target", false, krOk, {0, 0, psActive, true}},
      {"suspend 0 ms: for ever", &Suspend0, "Target", false, krOk, {1, -1, psActive, true}},
      {"suspend -5 ms: for ever", &SuspendMinus5, "Target", false, krOk, {1, -1, psActive, true}},
      {"suspend under a tick: one tick", &Suspend1, "Target", false, krOk, {1, 1, psActive, true}},
      {"suspend 1000 ms at 100 Hz", &Suspend1000, "Target", true, krOk, {1, 100, psActive, true}},
      {"resume", &ResumeProcess, "Target", true, krOk, kUntouched},
      {"stop", &StopProcess, "Target", false, krOk, {1, 0, psPassive, true}},
      {"restart", &RestartProcess, "Target", false, krOk, {1, 0, psRestart, true}},
      {"delete", &DeleteProcess, "Target", true, krOk, {0, 0, 0, false}},
      {"names match exactly", &LockProcess, "target", false, krProcessNotFound, kUntouched},
      {"no trimming", &StopProcess, "Target ", true, krProcessNotFound, kUntouched},
      {"unknown name", &DeleteProcess, "Nobody", false, krProcessNotFound, kUntouched},
      {"empty name in the UI context: lock", &LockProcess, "", false, krProcessNotFound, kUntouched},
      {"empty name in the UI context: delete", &DeleteProcess, "", false, krProcessNotFound, kUntouched},
      {"empty name in the UI context: stop", &StopProcess, "", false, krProcessNotFound, kUntouched},
      {"empty name for unlock is nobody, even in a process", &UnlockProcess, "", true, krProcessNotFound,
       kUntouched},
      {"empty name for resume is nobody, even in a process", &ResumeProcess, "", true, krProcessNotFound,
       kUntouched},
  };
  TAgent& caller = Agent("Caller", 10);
  for (const TByNameCase& c : cases) {
    SCOPED_TRACE(c.What);
    TProcess* target = FindProcess("Target");
    if (target == nullptr) target = Spawn("Target", 20, &Idle);
    Yield();  // started
    target->LockCount = 1;
    target->Delay = 0;
    target->State = psActive;
    KernelResult result = -1;
    if (c.FromProcess) {
      Run(caller, [&] { result = c.Call(c.Name); });
      ASSERT_TRUE(caller.Done);
    } else {
      result = c.Call(c.Name);
    }
    EXPECT_EQ(result, c.Want);
    const bool registered = FindProcess("Target") == target;
    EXPECT_EQ(registered, c.WantEffect.Registered);
    if (!registered) continue;
    EXPECT_EQ(target->LockCount, c.WantEffect.LockCount);
    EXPECT_EQ(target->Delay, c.WantEffect.Delay);
    EXPECT_EQ(target->State, c.WantEffect.State);
  }
}

TEST_F(ControlByName, LockCountSaturatesAndStopsAtZero) {
  Start();
  TProcess* p = Spawn("P", 20, &Idle);
  Yield();  // started
  p->LockCount = 65535;
  EXPECT_EQ(LockProcess("P"), krOk);
  EXPECT_EQ(p->LockCount, 65535);
  p->LockCount = 0;
  EXPECT_EQ(UnlockProcess("P"), krOk);
  EXPECT_EQ(p->LockCount, 0);
  // Twice locked, once unlocked: still locked; the second unlock frees it.
  LockProcess("P");
  LockProcess("P");
  UnlockProcess("P");
  EXPECT_FALSE(p->Runnable());
  UnlockProcess("P");
  EXPECT_TRUE(p->Runnable());
}

TEST_F(ControlByName, CallsOnItselfTakeEffectAtOnce) {
  Start(smReal, 100);
  TAgent& self = Agent("Self", 10);
  Spawn("Other", 20, &Polite);
  Yield();
  Trace.clear();
  // Locking itself gives the processor away until someone unlocks it.
  Run(self, [] { LockProcess(""); });
  EXPECT_EQ(Trace, "O");
  EXPECT_FALSE(self.Done);
  UnlockProcess("Self");
  Yield();
  EXPECT_TRUE(self.Done);

  Run(self, [] { SuspendProcess("", -1); });
  EXPECT_FALSE(self.Done);
  EXPECT_EQ(self.Process->Delay, -1);
  ResumeProcess("Self");
  Yield();
  EXPECT_TRUE(self.Done);

  Run(self, [] { StopProcess(""); });
  EXPECT_FALSE(self.Done);
  EXPECT_EQ(self.Process->State, psPassive);
  for (int i = 0; i < 3; ++i) Sim->Tick();
  EXPECT_FALSE(self.Done);  // never continues

  // Restarted, it begins again at its entry: the stopped call never ends.
  RestartProcess("Self");
  Yield();
  EXPECT_EQ(self.Process->State, psActive);
  EXPECT_FALSE(self.Done);

  Run(self, [] {
    DeleteProcess("");
    Trace += '!';  // never reached
  });
  EXPECT_EQ(FindProcess("Self"), nullptr);
  EXPECT_EQ(Trace.find('!'), std::string::npos);
  EXPECT_FALSE(self.Done);
}

TEST_F(ControlByName, SystemProcessesIgnoreLockStopRestartAndDeleteYetAnswerOk) {
  Start();
  auto* sys = NewProcess<TSystemProcess>("Keyboard", true, 1, 100, 0, 64, &Idle, nullptr);
  ASSERT_EQ(StartProcess(sys), krOk);
  Yield();
  for (auto call : {&LockProcess, &StopProcess, &RestartProcess, &DeleteProcess}) EXPECT_EQ(call("Keyboard"), krOk);
  EXPECT_EQ(FindProcess("Keyboard"), sys);
  EXPECT_EQ(sys->LockCount, 0);
  EXPECT_EQ(sys->State, psActive);
  EXPECT_EQ(SuspendProcess("Keyboard", 100), krOk);  // inherited: works
  EXPECT_EQ(sys->Delay, 10);
}

TEST_F(ControlByName, FindProcessIsNamedOnlyAndNeedsARunningKernel) {
  EXPECT_EQ(FindProcess("P"), nullptr);
  EXPECT_EQ(LockProcess("P"), krProcessNotFound);
  Start();
  TProcess* p = Spawn("P ──► 1", 20, &Idle);
  EXPECT_EQ(FindProcess("P ──► 1"), p);
  EXPECT_EQ(FindProcess(""), nullptr);
  EXPECT_EQ(FindProcess(nullptr), nullptr);
  TAgent& caller = Agent("Caller", 10);
  TProcess* found = p;
  Run(caller, [&] { found = FindProcess(""); });
  EXPECT_EQ(found, nullptr);  // not even in a process
}

// A registered idle process with a box of 4.
TProcess* Boxed(const char* name, int16_t priority) {
  TProcess* p = NewProcess<TProcess>(name, true, priority, 500, 4, BytesToParas(4096), &Idle, nullptr);
  EXPECT_EQ(StartProcess(p), krOk);
  return p;
}

// The entry of that name, found by walking the whole table.
TProcess* Scan(const char* name) {
  for (int16_t i = 0; i < SystemTable->Count(); ++i)
    if (std::string(SystemTable->At(i)->Name.get()) == name) return SystemTable->At(i);
  return nullptr;
}

// Each flow's lookups remember where it last found a name. Whatever the
// table went through since, a lookup, from the UI context or a process,
// answers what a walk of the table does, and a send reaches that process.
TEST_F(ControlByName, LookupsAnswerAsTheTableStandsAfterItChanged) {
  const struct {
    const char* What;
    const char* Primed;  // looked up first by both flows
    void (*Change)();    // then made by the UI context
    const char* Asked;
    bool WantFound;
  } cases[] = {
      {"nothing changed", "T", [] {}, "T", true},
      {"the target deleted", "T", [] { DeleteProcess("T"); }, "T", false},
      {"an entry in front of it deleted", "T", [] { DeleteProcess("A"); }, "T", true},
      {"the target moved to the top", "T", [] { SetPriority("T", 1); }, "T", true},
      {"a newcomer in front of it", "T", [] { Boxed("N", 15); }, "T", true},
      {"replaced by a new process of its name", "T", [] { DeleteProcess("T"); Boxed("T", 30); }, "T", true},
      {"another process where it stood", "T", [] { DeleteProcess("T"); Boxed("U", 30); }, "T", false},
      {"another name asked", "T", [] {}, "B", true},
      {"a longer name than the one found", "T", [] {}, "T2", true},
      {"a shorter name than the one found", "T2", [] {}, "T", true},
      {"a name nobody has", "T", [] {}, "T3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Start(smReal, 100);
    TAgent& caller = Agent("Caller", 1);
    Boxed("A", 10);
    Boxed("B", 20);
    Boxed("T", 30);
    Boxed("T2", 40);
    Yield();
    EXPECT_NE(FindProcess(c.Primed), nullptr);
    Run(caller, [&] { EXPECT_NE(FindProcess(c.Primed), nullptr); });
    c.Change();
    TProcess* want = Scan(c.Asked);
    EXPECT_EQ(want != nullptr, c.WantFound);
    EXPECT_EQ(FindProcess(c.Asked), want);
    TProcess* found = nullptr;
    KernelResult sent = -1;
    TMessage* m = new TMessage(nullptr, 0, true);
    Run(caller, [&] {
      found = FindProcess(c.Asked);
      sent = SendMessage(c.Asked, 0, m);
    });
    EXPECT_EQ(found, want);
    EXPECT_EQ(sent, want != nullptr ? krOk : krProcessNotFound);
    if (want != nullptr) {
      EXPECT_EQ(want->MailBox->At(0), m);
    }
    if (sent != krOk) ReleaseMessage(m);
    Stop();
    Agents.clear();
  }
}

// A name written at the call (a literal shorter than the name block) is
// compared with the block in whole words, terminator included: only the
// whole name matches, whatever it shares with the name found last, and the
// send reaches the process of exactly that name.
TEST_F(ControlByName, ALiteralNameMatchesOnlyTheWholeName) {
  Start(smReal, 100);
  TAgent& caller = Agent("Caller", 1);
  const TProcess& pong = *Boxed("Pong", 10);
  TProcess& pongo = *Boxed("Pongo", 20);
  const TProcess& fifteen = *Boxed("Fifteen-letters", 30);
  Yield();
  EXPECT_TRUE(detail::NamedAs(pong, "Pong"));
  EXPECT_FALSE(detail::NamedAs(pong, "Pon"));
  EXPECT_FALSE(detail::NamedAs(pong, "Pongo"));
  EXPECT_FALSE(detail::NamedAs(pong, "Ponk"));
  EXPECT_FALSE(detail::NamedAs(pong, "Sixteen-letters!"));
  EXPECT_TRUE(detail::NamedAs(fifteen, "Fifteen-letters"));
  EXPECT_FALSE(detail::NamedAs(fifteen, "Fifteen-letter"));
  EXPECT_FALSE(detail::NamedAs(fifteen, "Fifteen-letters!"));
  KernelResult sent[3] = {-1, -1, -1};
  TMessage* m = new TMessage(nullptr, 0, true);
  Run(caller, [&] {
    sent[0] = SendMessage("Pong", 0, nullptr);  // the caller's hint: Pong
    sent[1] = SendMessage("Pon", 0, m);
    sent[2] = SendMessage("Pongo", 0, m);
  });
  EXPECT_EQ(sent[0], krOk);
  EXPECT_EQ(sent[1], krProcessNotFound);
  EXPECT_EQ(sent[2], krOk);
  EXPECT_EQ(pongo.MailBox->Count(), 1);
  EXPECT_EQ(pongo.MailBox->At(0), m);
}

using Priorities = AgentKernel;

// Priorities of the processes named, in table order.
std::string Order() {
  std::string s;
  for (int16_t i = 0; i < SystemTable->Count(); ++i) {
    const TProcess* p = SystemTable->At(i);
    s += std::string(i ? " " : "") + p->Name.get() + ":" + std::to_string(p->Priority);
  }
  return s;
}

struct TPriorityCase {
  const char* What;
  void (*Change)();
  const char* WantOrder;  // empty: the order before, untouched
};

TEST_F(Priorities, SetAndChangePriorityClampAndKeepTheTableSorted) {
  // Every priority that a call must leave alone has an equal behind it: a
  // needless re-insertion would move it to the front of its group.
  constexpr const char* kBefore = "D:0 G:0 K:5 A:100 B:100 C:32760 F:32767 H:32767 E:65535";
  const TPriorityCase cases[] = {
      {"set to its own priority moves in front of its equals", [] { SetPriority("B", 100); },
       "D:0 G:0 K:5 B:100 A:100 C:32760 F:32767 H:32767 E:65535"},
      {"set moves and sorts", [] { SetPriority("D", 200); },
       "G:0 K:5 A:100 B:100 D:200 C:32760 F:32767 H:32767 E:65535"},
      {"negative priority is ignored", [] { SetPriority("B", -1); }, ""},
      {"most negative is ignored", [] { SetPriority("B", -32768); }, ""},
      {"empty name in the UI context is nobody", [] { SetPriority("", 1); }, ""},
      {"unknown name", [] { SetPriority("Nobody", 1); }, ""},
      {"+10 near the top clamps to 32767", [] { ChangePriority("C", 10); },
       "D:0 G:0 K:5 A:100 B:100 C:32767 F:32767 H:32767 E:65535"},
      {"+10 on 32767 does nothing", [] { ChangePriority("H", 10); }, ""},
      {"-10 on 5 gives 0", [] { ChangePriority("K", -10); },
       "K:0 D:0 G:0 A:100 B:100 C:32760 F:32767 H:32767 E:65535"},
      {"-10 on 0 does nothing", [] { ChangePriority("G", -10); }, ""},
      {"+10 on a punished 65535 does nothing", [] { ChangePriority("E", 10); }, ""},
      {"-10 on a punished 65535 does nothing", [] { ChangePriority("E", -10); }, ""},
      {"-32768 brings a punished 65535 back to 32767", [] { ChangePriority("E", -32768); },
       "D:0 G:0 K:5 A:100 B:100 C:32760 E:32767 F:32767 H:32767"},
      {"change by 0 does nothing", [] { ChangePriority("B", 0); }, ""},
      {"change of an unknown name does nothing", [] { ChangePriority("Nobody", -10); }, ""},
  };
  for (const TPriorityCase& c : cases) {
    SCOPED_TRACE(c.What);
    Start();
    // Newcomers stand in front of equals: each group is spawned back to front.
    for (const auto& [name, priority] : {std::pair{"E", 300}, {"H", 32767}, {"F", 32767}, {"C", 32760},
                                         {"B", 100}, {"A", 100}, {"K", 5}, {"G", 0}, {"D", 0}})
      Spawn(name, int16_t(priority), &Idle);
    {  // E overran: the penalty's priority and place, as the dispatcher gives them
      TProcess* e = FindProcess("E");
      SystemTable->AtDelete(SystemTable->IndexOf(e));
      e->Priority = kPunishedPriority;
      SystemTable->Append(e);
    }
    ASSERT_EQ(Order(), kBefore);
    c.Change();
    EXPECT_EQ(Order(), c.WantOrder[0] != '\0' ? c.WantOrder : kBefore);
    Stop();
  }
}

TEST_F(Priorities, GetPriorityResolvesCurrentOrNamed) {
  Start();
  Spawn("P", 123, &Idle);
  TAgent& caller = Agent("Caller", 77);
  EXPECT_EQ(GetPriority("P"), 123);
  EXPECT_EQ(GetPriority(""), kNoPriority);
  EXPECT_EQ(GetPriority("Nobody"), 32768);
  uint16_t own = 0;
  Run(caller, [&] {
    own = GetPriority("");
    SetPriority("", 300);
  });
  EXPECT_EQ(own, 77);
  EXPECT_EQ(caller.Process->Priority, 300);
}

struct TRotateCase {
  uint16_t Lo, Hi;
  const char* WantOrder;
};

TEST_F(Priorities, RotationTurnsEachRunOfEqualsInsideTheBandByOnePlace) {
  const TRotateCase cases[] = {
      {200, 300, "y1 y2 P2 P3 P1 P4 x1 x2 z"},
      {300, 200, "y1 y2 P2 P3 P1 P4 x1 x2 z"},  // swapped bounds
      {199, 301, "y2 y1 P2 P3 P1 P4 x2 x1 z"},  // both ends inclusive
      {200, 200, "y1 y2 P2 P3 P1 P4 x1 x2 z"},
      {250, 250, "y1 y2 P1 P2 P3 P4 x1 x2 z"},  // a run of one keeps its place
      {302, 400, "y1 y2 P1 P2 P3 P4 x1 x2 z"},  // an empty band
      {0, 65535, "y2 y1 P2 P3 P1 P4 x2 x1 z"},
  };
  for (const TRotateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lo) + ".." + std::to_string(c.Hi));
    Start();
    // Newcomers stand in front of equals: spawn each run back to front.
    Spawn("z", 1000, &Idle);
    Spawn("x2", 301, &Idle);
    Spawn("x1", 301, &Idle);
    Spawn("P4", 250, &Idle);
    Spawn("P3", 200, &Idle);
    Spawn("P2", 200, &Idle);
    Spawn("P1", 200, &Idle);
    Spawn("y2", 199, &Idle);
    Spawn("y1", 199, &Idle);
    ASSERT_EQ(TableNames(), "y1,y2,P1,P2,P3,P4,x1,x2,z");
    RotatePriorities(c.Lo, c.Hi);
    std::string order = TableNames();
    for (char& ch : order)
      if (ch == ',') ch = ' ';
    EXPECT_EQ(order, c.WantOrder);
    Stop();
  }
}

// A process that, at its first turn, makes one change to the table and then
// lets the scan go on: the change must not alter who comes after it.
struct TMoveCase {
  const char* What;
  int16_t PriorityOfA;  // C, the changer, is at 2
  void (*Change)();
  const char* WantTrace;
};

TEST_F(Priorities, CallsThatMoveEntriesKeepTheCurrentProcessesSuccessor) {
  const TMoveCase cases[] = {
      {"deleting an entry before it", 1, [] { DeleteProcess("A"); }, "ACBD"},
      {"applying Delete itself to an entry before it", 1, [] { FindProcess("A")->Delete(); }, "ACBD"},
      {"moving an entry from before it to after it", 1, [] { SetPriority("A", 3); }, "ACABD"},
      {"setting its own priority", 1, [] { SetPriority("", 2); }, "ACBD"},
      {"rotating it in front of the entry before it", 2, [] { RotatePriorities(2, 2); }, "ACABD"},
      {"registering an entry before it", 1, [] {
         StartProcess(NewProcess<TProcess>("E", false, 0, 100, 0, 64, &Idle, nullptr));
       },
       "ACBD"},
  };
  for (const TMoveCase& c : cases) {
    SCOPED_TRACE(c.What);
    Start(smReal, 100);
    Spawn("D", 4, &Polite);
    Spawn("B", 3, &Polite);
    TAgent& changer = Agent("C", 2);
    Spawn("A", c.PriorityOfA, &Polite);
    Yield();  // every one started
    Trace.clear();
    changer.Action = [&] {
      c.Change();
      Trace += 'C';
    };
    Yield();
    EXPECT_EQ(Trace, c.WantTrace);
    Stop();
    Agents.clear();
  }
}

}  // namespace
}  // namespace quorin::test
