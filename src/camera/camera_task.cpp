/*
 * Sends one PTP request for a suspended coroutine and resumes it with the reply. The device's
 * completion and the time limit both end in `finish`, whose shared flag lets a single one of them
 * through.
 */
#include "camera/camera_task.h"

#include "camera/camera_device.h"

namespace k58 {

void PtpRequest::suspend(CameraScope& scope, std::coroutine_handle<> h) {
    Scheduler& scheduler = scope.scheduler();
    // Whichever comes first, the device's answer or the limit, resumes; main thread only.
    auto answered = std::make_shared<bool>(false);
    PtpReply* reply = &reply_;
    auto finish = [life = scope.life(), h, answered, reply](PtpReply r) {
        // The scope's life is tested before anything else, since `reply` and `h` point into a
        // coroutine frame that is destroyed with the scope.
        if (life.expired() || *answered) return;
        *answered = true;
        *reply = std::move(r);
        h.resume();
    };
    const TaskHandle limit = scheduler.delay(limit_, [finish] {
        finish(PtpReply{{}, std::nullopt, std::string("The camera stopped answering.")});
    });
    device_->sendPTPCommand(PTP::command(op_, params_), out_,
                            [&scheduler, finish, limit](std::vector<std::uint8_t> data, std::vector<std::uint8_t> response,
                                                        std::optional<std::string> error) {
                                // The completion may run on any thread, so the flag, the reply and
                                // the resume are left to the main thread.
                                scheduler.post([finish, limit, data = std::move(data), response = std::move(response),
                                                error = std::move(error)]() mutable {
                                    limit.cancel();
                                    finish(PtpReply{std::move(data), PTP::responseCode(response), std::move(error)});
                                });
                            });
}

}  // namespace k58
