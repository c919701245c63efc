#include "library/file_probe.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace k58::probe {
namespace {

// Detached helpers that take jobs in turn. A new helper starts whenever more jobs wait than
// helpers are idle, up to a bound, so a helper stuck in the kernel delays no one else.
class Pool {
public:
    void post(std::function<void()> job) { post(1, std::move(job)); }
    // `count` runs of one job, queued in one hold of the lock and woken once it is let go:
    // each helper woken while the lock was held took it at once and made the poster wait.
    void post(std::size_t count, const std::function<void()>& job) {
        std::size_t wake = 0;
        {
            std::lock_guard guard(lock_);
            for (std::size_t n = 0; n < count; ++n) {
                jobs_.push_back(job);
                if (jobs_.size() > idle_ && threads_ < kMaxThreads) {
                    ++threads_;
                    std::thread([this] { run(); }).detach();
                } else {
                    ++wake;
                }
            }
        }
        for (std::size_t n = 0; n < wake; ++n) ready_.notify_one();
    }

private:
    static constexpr std::size_t kMaxThreads = 32;

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                ++idle_;
                ready_.wait(guard, [this] { return !jobs_.empty(); });
                --idle_;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    std::size_t threads_ = 0;
};

// Never destroyed: helpers may still be inside a call when the process ends.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(p.native());
    return out;
}

struct Request {
    Request(std::shared_ptr<const std::vector<std::string>> p, std::size_t n, bool stop)
        : list(std::move(p)), count(std::min(n, list->size())), results(count), stopAtFirst(stop) {
        for (auto& r : results) r.store(Presence::unknown, std::memory_order_relaxed);
    }
    // The paths asked about: the first `count` of the list, which the helpers share.
    const std::shared_ptr<const std::vector<std::string>> list;
    const std::size_t count;
    const std::string& path(std::size_t i) const { return (*list)[i]; }
    std::vector<std::atomic<Presence>> results;
    const bool stopAtFirst;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> over{false};  // the caller stopped waiting, or one was found
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<std::size_t> answered{0};
    bool found = false;  // under lock
};

// The folders a helper has looked in, open: a long list lies in a few folders, and a check
// relative to its folder's handle walks one name instead of the whole path.
class Folders {
public:
    Folders() = default;
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;
    ~Folders() {
        for (auto& [path, fd] : open_)
            if (fd >= 0) ::close(fd);
    }
    // Asked of access(F_OK), which answers as stat does (links followed) without filling in
    // the file's attributes: about half the cost per photo of a long list.
    bool exists(const std::string& text) {
        const auto slash = text.rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == text.size())
            return ::access(text.c_str(), F_OK) == 0;
        const int fd = folder(std::string_view(text).substr(0, slash));
        if (fd < 0) return ::access(text.c_str(), F_OK) == 0;
        return ::faccessat(fd, text.c_str() + slash + 1, F_OK, 0) == 0;
    }

private:
    static constexpr std::size_t kKept = 64;
    int folder(std::string_view path) {
        for (std::size_t k = 0; k < open_.size(); ++k)
            if (open_[k].first == path) {
                if (k) std::swap(open_[k], open_[k - 1]);  // the busy folders drift to the front
                return open_[k ? k - 1 : 0].second;
            }
        if (open_.size() >= kKept) return -1;
        const int fd = ::open(std::string(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        open_.emplace_back(std::string(path), fd);
        return fd;
    }
    std::vector<std::pair<std::string, int>> open_;
};

void work(const std::shared_ptr<Request>& r) {
    Folders folders;
    for (;;) {
        if (r->over.load()) return;
        const std::size_t i = r->next.fetch_add(1);
        if (i >= r->count) return;
        const Presence p = folders.exists(r->path(i)) ? Presence::present : Presence::absent;
        r->results[i].store(p);
        // The lock only for waking the caller: taken for every path, it cost more than the
        // stat itself once a list ran to thousands.
        const bool last = r->answered.fetch_add(1) + 1 == r->count;
        const bool first = p == Presence::present && r->stopAtFirst;
        if (!last && !first) continue;
        std::lock_guard guard(r->lock);
        if (first) {
            r->found = true;
            r->over.store(true);
        }
        r->changed.notify_all();
    }
}

std::shared_ptr<Request> begin(std::shared_ptr<const std::vector<std::string>> paths, std::size_t count, bool stopAtFirst) {
    auto r = std::make_shared<Request>(std::move(paths), count, stopAtFirst);
    // A helper per few dozen paths, so one stalled path holds back little of the rest.
    const std::size_t helpers = std::min<std::size_t>(8, (r->count + 31) / 32);
    pool().post(helpers, [r] { work(r); });
    return r;
}

void finish(Request& r, milliseconds budget) {
    std::unique_lock guard(r.lock);
    r.changed.wait_for(guard, budget, [&] { return r.found || r.answered == r.count; });
    r.over.store(true);
}

std::shared_ptr<Request> ask(std::vector<std::string> paths, milliseconds budget, bool stopAtFirst) {
    const std::size_t count = paths.size();
    auto r = begin(std::make_shared<const std::vector<std::string>>(std::move(paths)), count, stopAtFirst);
    finish(*r, budget);
    return r;
}

std::vector<Presence> answers(const Request& r) {
    std::vector<Presence> out;
    out.reserve(r.count);
    for (const auto& p : r.results) out.push_back(p.load());
    return out;
}

}  // namespace

std::vector<Presence> presence(std::vector<fs::path> paths, milliseconds budget) {
    if (paths.empty()) return {};
    return answers(*ask(texts(paths), budget, false));
}

struct PresenceCheck::Asked {
    std::shared_ptr<Request> request;
};

PresenceCheck::PresenceCheck(std::vector<std::string> paths) : asked_(std::make_shared<Asked>()) {
    const std::size_t count = paths.size();
    if (count > 0) asked_->request = begin(std::make_shared<const std::vector<std::string>>(std::move(paths)), count, false);
}

PresenceCheck::PresenceCheck(std::shared_ptr<const std::vector<std::string>> paths, std::size_t count)
    : asked_(std::make_shared<Asked>()) {
    if (paths && count > 0 && !paths->empty()) asked_->request = begin(std::move(paths), count, false);
}

PresenceCheck::~PresenceCheck() {
    // Helpers still asking stop at their next path.
    if (asked_->request) asked_->request->over.store(true);
}

std::vector<Presence> PresenceCheck::wait(milliseconds budget) {
    if (!asked_->request) return {};
    finish(*asked_->request, budget);
    return answers(*asked_->request);
}

Presence any(const std::vector<fs::path>& paths, milliseconds budget) {
    if (paths.empty()) return Presence::absent;
    auto r = ask(texts(paths), budget, true);
    std::lock_guard guard(r->lock);
    if (r->found) return Presence::present;
    return r->answered == paths.size() ? Presence::absent : Presence::unknown;
}

bool runWithin(milliseconds budget, std::function<void()> job) {
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    pool().post([state, job = std::move(job)] {
        job();
        std::lock_guard guard(state->lock);
        state->finished = true;
        state->done.notify_all();
    });
    std::unique_lock guard(state->lock);
    return state->done.wait_for(guard, budget, [&] { return state->finished; });
}

}  // namespace k58::probe
