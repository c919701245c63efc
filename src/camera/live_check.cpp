/*
 * Compares the open photo with a reference photo and publishes the differences. refresh() collects
 * the edits and looks, a detached task renders and measures, and the result returns through the
 * scheduler to setCheck(). Each refresh raises a generation number, so an overtaken run publishes
 * nothing. The reference's measure is kept between runs, leaving only the open photo to be
 * measured.
 */
#include "camera/live_check.h"

#include "platform/error.h"

#include <cmath>
#include <cstdio>

namespace k58 {

// Exposure keeps its sign: 1.5 against 1.2 gives +0.3. The colour differences are plain distances:
// (1, 2) against (-2, -2) gives hypot(3, 4) = 5.
LiveCheck liveCheckOf(const std::string& referenceName, const LiveMeasure& frame, const LiveMeasure& reference) {
    return {referenceName, frame.logY - reference.logY,
            std::hypot(frame.background[0] - reference.background[0], frame.background[1] - reference.background[1]),
            std::hypot(frame.product[0] - reference.product[0], frame.product[1] - reference.product[1])};
}

LiveCheckVerdicts verdicts(const LiveCheck& c) {
    // Written so that a NaN fails every bound.
    return {std::abs(c.exposure) <= 0.2, c.background <= 1.8, c.product <= 3};
}

// Rounded for display only: 0.204 reads "+0.20 EV" yet fails the 0.2 bound, because verdicts()
// takes the unrounded number.
std::string exposureText(double ev) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f EV", ev);
    return text;
}

std::string differenceText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

LiveChecker::LiveChecker(Scheduler& scheduler, Render render, Measure measure, StoredEdit storedEdit, FindLook findLook)
    : scheduler_(scheduler), render_(std::move(render)), measure_(std::move(measure)), storedEdit_(std::move(storedEdit)),
      findLook_(std::move(findLook)) {}

LiveChecker::~LiveChecker() = default;

// The listener is called on every set, even when the value stays the same.
void LiveChecker::setCheck(std::optional<LiveCheck> check) {
    check_ = std::move(check);
    if (changed_) changed_();
}

// The reference is now the open photo itself, so the refresh clears the check; measuring waits
// until a different photo is open. With no photo open, the choice is emptied and the first photo
// serves again.
void LiveChecker::useAsReference(const Frame& frame) {
    reference_ = frame.open;
    referenceMeasure_.reset();
    if (changed_) changed_();
    refresh(frame);
}

void LiveChecker::refresh(const Frame& frame) {
    // Any refresh supersedes a run still in flight, including one that ends with nothing to check.
    const std::uint64_t run = generation_.raise();
    if (!frame.shooting || !frame.open || frame.openIsVideo) return setCheck(std::nullopt);
    const std::optional<QUrl> reference = reference_ ? reference_ : frame.firstPhoto;
    if (!reference || *reference == *frame.open) return setCheck(std::nullopt);
    // Gathered here, on the main thread; the worker gets copies.
    auto lookOf = [this](const EditSettings& edit) -> std::optional<Look> {
        if (!edit.lookID || !findLook_) return std::nullopt;
        return findLook_(*edit.lookID);
    };
    const EditSettings openEdit = frame.openEdit;
    const std::optional<Look> openLook = lookOf(openEdit);
    const EditSettings referenceEdit = (storedEdit_ ? storedEdit_(*reference) : std::nullopt).value_or(EditSettings());
    const std::optional<Look> referenceLook = lookOf(referenceEdit);
    std::optional<LiveMeasure> cached;
    // The kept measure is matched by the photo's URL alone; useAsReference() empties it.
    if (referenceMeasure_ && referenceMeasure_->first == *reference) cached = referenceMeasure_->second;
    struct Result {
        std::optional<LiveMeasure> reference, frame;
    };
    // Captures copies of the two functions instead of the checker, so it can run on a worker. A
    // throw becomes none and doesn't escape from the detached task.
    auto measureOf = [render = render_, measure = measure_](const QUrl& photo, const EditSettings& edit,
                                                          const std::optional<Look>& look) -> std::optional<LiveMeasure> {
        try {
            std::optional<Image> rendered = render(photo, edit, look ? &*look : nullptr, 600);
            if (!rendered) return std::nullopt;
            return measure(*rendered);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    std::weak_ptr<int> life = life_;
    const QUrl open = *frame.open, ref = *reference;
    Scheduler& scheduler = scheduler_;
    // The scheduler is captured by its own reference, so the task can post its result without
    // reading a member through `this`.
    scheduler_.detach(TaskPriority::utility, [this, &scheduler, life, run, measureOf, cached, open, ref, openEdit, openLook,
                                              referenceEdit, referenceLook] {
        Result result;
        result.reference = cached ? cached : measureOf(ref, referenceEdit, referenceLook);
        result.frame = measureOf(open, openEdit, openLook);
        // The checker is touched only back on the main thread, and only while it lives.
        scheduler.post([this, life, run, result, ref] {
            // The life test comes first, since generation_ is itself a member of the checker.
            if (life.expired() || !generation_.isCurrent(run)) return;
            if (!result.reference) return setCheck(std::nullopt);
            // Kept before the frame's result is tested, so a frame that can't be measured doesn't
            // cost another measuring of the reference.
            referenceMeasure_ = std::pair(ref, *result.reference);
            if (!result.frame) return setCheck(std::nullopt);
            setCheck(liveCheckOf(ref.fileName().toStdString(), *result.frame, *result.reference));
        });
    });
}

}  // namespace k58
