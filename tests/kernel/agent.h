#pragma once
// Agents: processes that carry out, at their next turn, whatever action the
// test hands them, so that a test can make kernel calls from inside a
// process and watch what the call does to that process and to the others.
#include <deque>
#include <functional>
#include <string>

#include "sim_fixture.h"

namespace quorin::test {

struct TAgent {
  std::function<void()> Action;  // run once at the agent's next turn
  bool Done = false;             // the last action has returned
  TProcess* Process = nullptr;
};

inline void AgentBody() {
  auto* agent = static_cast<TAgent*>(GetParam());
  for (;;) {
    if (agent->Action) {
      std::function<void()> action = std::move(agent->Action);
      agent->Action = nullptr;
      action();
      agent->Done = true;
    }
    Yield();
  }
}

class AgentKernel : public SimKernel {
 protected:
  // A started, registered agent with a mailbox of boxSize (0: none).
  TAgent& Agent(const char* name, int16_t priority, uint16_t boxSize = 0) {
    TAgent& agent = Agents.emplace_back();
    agent.Process = NewProcess<TProcess>(name, true, priority, 500, boxSize, BytesToParas(8192), &AgentBody, &agent);
    EXPECT_NE(agent.Process, nullptr);
    EXPECT_EQ(StartProcess(agent.Process), krOk);
    return agent;
  }
  // Hands the agent an action and lets the processes run once (a yield of
  // the UI context): an action that does not wait has returned afterwards.
  static void Run(TAgent& agent, std::function<void()> action) {
    agent.Done = false;
    agent.Action = std::move(action);
    Yield();
  }
  // Ticks until the agent's action has returned, at most maxTicks ticks;
  // whether it returned.
  static bool TickUntilDone(const TAgent& agent, int maxTicks) {
    for (int i = 0; i < maxTicks && !agent.Done; ++i) Sim->Tick();
    return agent.Done;
  }

  std::deque<TAgent> Agents;  // stable addresses: each is its process's Param
};

}  // namespace quorin::test
