// A detached thread of ours writes the characters of a text that Qt then holds (the application's name), with no
// hand-over; it ends and the runtime forgets it; Qt frees the text as the program ends. A real race of ours whose
// earlier access the runtime can no longer describe: the verdict must keep it (tsan_probe_verdict.py).
#include <QCoreApplication>
#include <QString>

#include "unseen_threads.h"

namespace {

constexpr qsizetype LENGTH = 48;

} // namespace

int main()
{
    QString name(LENGTH, u' ');
    QChar* const characters = name.data();
    probe::run_unseen([characters] {
        for (qsizetype i = 0; i < LENGTH; ++i) {
            characters[i] = QChar(static_cast<char16_t>(u'a' + i % 26));
        }
    });
    probe::forget_ended_threads();
    QCoreApplication::setApplicationName(name);
    name.clear();
    return 0;
}
