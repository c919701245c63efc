#pragma once
// A Lab model of its own for the views tested without the window model: a private support
// folder and defaults, the recording host of the model's own tests, a hand-driven wall clock
// and scheduler. (The window model's Lab is in lab_fixture.h.)
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "looks/lab_fixture.h"

namespace k58::test {

struct StandaloneLab {
    TempDir dir;
    DefaultsStore prefs{dir / "defaults.json"};
    FakeLabHost host;
    LookBuilder::WallClock::time_point now{};
    ManualScheduler scheduler;
    std::unique_ptr<LookBuilder> lab;

    StandaloneLab() {
        lab = std::make_unique<LookBuilder>(&host, dir.path(), prefs);
        lab->setWallClock([this] { return now; });
    }
    LookBuilder& scheduled() {
        lab->setScheduler(&scheduler);
        return *lab;
    }
    void wait(double seconds) {
        now += std::chrono::duration_cast<LookBuilder::WallClock::duration>(std::chrono::duration<double>(seconds));
    }
    // A started Lab holding layers of these names, bottom to top.
    LookBuilder& startWith(const std::vector<std::string>& names) {
        LookStack s("Test");
        for (const auto& n : names) s.layers.push_back(LookLayer(n, LayerKind::adjust));
        lab->start(s, std::nullopt);
        return *lab;
    }
};

}  // namespace k58::test
