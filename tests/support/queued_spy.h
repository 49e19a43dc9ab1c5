#pragma once

// A signal spy for signals raised on another thread. QSignalSpy appends on the emitting thread, so a test
// that polls it reads a list that thread may be writing; this one records each emission on the thread that
// owns the spy (the test's), through a queued connection, and so is read safely while events are processed.

#include <QList>
#include <QObject>
#include <QVariant>

namespace velmora::testing {

class QueuedSpy : public QObject {
public:
    template <typename Sender, typename... Args>
    QueuedSpy(const Sender* sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(
            sender, signal, this,
            [this](Args... args) { emissions_.append(QVariantList{QVariant::fromValue(args)...}); },
            Qt::QueuedConnection);
    }

    qsizetype count() const { return emissions_.size(); }
    const QVariantList& operator[](qsizetype index) const { return emissions_.at(index); }

private:
    QList<QVariantList> emissions_;
};

} // namespace velmora::testing
