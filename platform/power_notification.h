#pragma once
// The system's sleep and wake notifications, delivered to a window as the power message:
// logind's PrepareForSleep signal on the system bus (true before sleep, false after wake)
// becomes WM_POWERBROADCAST with wParam 4 (suspend) or 7 (resume).

#include <QObject>

namespace platform {

inline constexpr unsigned WM_POWERBROADCAST = 0x218;
inline constexpr int PBT_APMSUSPEND = 4;
inline constexpr int PBT_APMRESUMEAUTOMATIC = 7;

// The power event for logind's PrepareForSleep argument.
inline int PowerEventForSleep(bool goingToSleep) {
    return goingToSleep ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC;
}

class PowerNotifier : public QObject {
    Q_OBJECT
public:
    // Posts the power messages to target (which must outlive the notifier).
    explicit PowerNotifier(QObject* target);
    // The system bus and logind were reached; without them no power message arrives.
    bool Watching() const { return watching_; }

public slots:
    void PrepareForSleep(bool goingToSleep);

private:
    QObject* target_;
    bool watching_ = false;
};

} // namespace platform
