#pragma once
// SIGTERM and SIGINT end the windowed application as quitting from the menu does: the
// signal only writes a byte to a pipe, and the event loop, reading it, quits normally, so
// the termination handler saves the pending edit and the catalogue.
#include <QObject>

class QSocketNotifier;

namespace k58 {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace k58
