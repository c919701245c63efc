#pragma once
// One running application per support folder: the first launch claims a name on the
// session bus (made from the support folder, so a test run's private folder never meets
// the user's); a later launch hands its files to that instance and ends, instead of
// opening a second model on the same catalogue.
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

namespace k58 {

// The bus name of the running application for a support folder.
QString instanceServiceName(const std::string& supportFolder);
// The plain file arguments of a launch: every argument that is not an option and not the
// value of one.
std::vector<std::string> fileArguments(const std::vector<std::string>& args);

// How a launch names a file argument to the running instance: its absolute path as text; a
// path whose bytes are not UTF-8 (which the bus's text cannot carry) as its percent-encoded
// file URL, "file:///card/caf%E9.jpg".
QString handedPath(const std::string& typed);
// The file a handed text names.
QUrl handedUrl(const QString& handed);

class SingleInstance : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.k58vela.Application")
public:
    explicit SingleInstance(const std::string& supportFolder, QObject* parent = nullptr);
    // True when this process now owns the name (or there is no session bus to share).
    bool claim();
    // Hands the paths to the running instance; true when it took them.
    bool forward(const QStringList& paths);

public Q_SLOTS:
    // Called over the bus by a later launch; refused to any other user than ours.
    Q_SCRIPTABLE void Open(const QStringList& paths);

Q_SIGNALS:
    void openRequested(const QStringList& paths);

private:
    QString service_;
};

}  // namespace k58
