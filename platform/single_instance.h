#pragma once
// One running copy per program folder. The first start listens on a local socket whose
// name is derived from the program folder; a later start connects to it, asks the first
// one to come to the front, and is told to end. Two installations (or two test runs with
// different ZELK_HOME) never see each other.

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;

namespace platform {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const std::string& programFolder, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the first instance (it now holds the lock).
    // False when another instance runs: it has been asked to come to the front.
    bool acquire();

    // Called in the first instance when a later start asks it to come to the front.
    void setActivateHandler(std::function<void()> handler) { activate_ = std::move(handler); }

    const QString& serverName() const { return name_; }

    static QString ServerNameFor(const std::string& programFolder);

private:
    void onNewConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
};

} // namespace platform
