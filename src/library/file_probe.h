#pragma once
// Existence checks that cannot hold their caller on a stalled mount. A disconnected network
// share can keep a single stat() waiting for seconds or for good; these ask on helper
// threads and give up waiting after a time budget, reporting what they could not learn as
// unknown. A helper caught in such a call stays with it; the pool grows (within a bound) so
// checks of other paths still run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k58 {

enum class Presence : unsigned char { absent, present, unknown };

namespace probe {

using std::chrono::milliseconds;

// How long a check made while a list is built may wait, in all.
inline constexpr milliseconds defaultBudget{400};

// Whether each path names an existing file or folder (symbolic links followed), in order.
std::vector<Presence> presence(std::vector<std::filesystem::path> paths, milliseconds budget = defaultBudget);

// The same checks begun now and read later, so the caller does other work while the helpers
// ask: wait() gives each path's answer, waiting at most `budget` from its call for the rest
// (unknown when time ran out). Paths are plain strings, as a photo list's keys give them.
class PresenceCheck {
public:
    explicit PresenceCheck(std::vector<std::string> paths);
    // The first `count` of a list shared with its maker, asked about where it lies.
    PresenceCheck(std::shared_ptr<const std::vector<std::string>> paths, std::size_t count);
    ~PresenceCheck();
    PresenceCheck(const PresenceCheck&) = delete;
    PresenceCheck& operator=(const PresenceCheck&) = delete;
    std::vector<Presence> wait(milliseconds budget = defaultBudget);

private:
    struct Asked;
    std::shared_ptr<Asked> asked_;
};

// Whether any of the paths exists: present as soon as one is found (the rest are not
// asked), absent when every one was answered absent, unknown when time ran out first.
Presence any(const std::vector<std::filesystem::path>& paths, milliseconds budget = defaultBudget);

// Runs `work` on a helper thread and waits at most `budget` for its result; none when it has
// not finished by then (it then runs to its end unobserved, so it must own what it uses).
template <class T>
std::optional<T> within(milliseconds budget, std::function<T()> work);

// The untyped form that `within` is made of.
bool runWithin(milliseconds budget, std::function<void()> work);

template <class T>
std::optional<T> within(milliseconds budget, std::function<T()> work) {
    auto result = std::make_shared<std::optional<T>>();
    if (!runWithin(budget, [result, work = std::move(work)] { *result = work(); })) return std::nullopt;
    return std::move(*result);
}

}  // namespace probe
}  // namespace k58
