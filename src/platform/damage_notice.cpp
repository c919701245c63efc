#include "platform/damage_notice.h"

#include <mutex>
#include <vector>

namespace k58 {

namespace {
struct Notices {
    std::mutex lock;
    std::function<void(const std::string&)> listener;
    std::vector<std::string> early;  // reported before the window listened
};
Notices& notices() {
    static auto* n = new Notices;
    return *n;
}
constexpr std::size_t kEarlyKept = 8;
}  // namespace

void noticeDamage(const std::string& sentence) {
    auto& n = notices();
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard guard(n.lock);
        if (!n.listener) {
            if (n.early.size() < kEarlyKept) n.early.push_back(sentence);
            return;
        }
        listener = n.listener;
    }
    listener(sentence);
}

void setDamageListener(std::function<void(const std::string&)> listener) {
    auto& n = notices();
    std::vector<std::string> early;
    {
        std::lock_guard guard(n.lock);
        n.listener = listener;
        if (listener) early.swap(n.early);
    }
    for (const auto& sentence : early) listener(sentence);
}

}  // namespace k58
