#include "sim/counter_process.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QProcessEnvironment>

namespace velmora::sim {

CounterProcess::CounterProcess(std::string program, Environment environment, LineSink on_line,
                               std::function<bool()> interrupted)
    : program_(std::move(program)), environment_(std::move(environment)), on_line_(std::move(on_line)),
      interrupted_(std::move(interrupted))
{
}

CounterProcess::~CounterProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool CounterProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* inherited : {"ProgramData", "PROGRAMDATA", "VELMORA_SKIP_SINGLE_INSTANCE", "VELMORA_VITALE"}) {
        environment.remove(QString::fromLatin1(inherited));
    }
    for (const auto& [name, value] : environment_) {
        if (value) {
            environment.insert(QString::fromStdString(name), QString::fromStdString(*value));
        } else {
            environment.remove(QString::fromStdString(name));
        }
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromStdString(program_), QStringList{});
    return process_.waitForStarted(10000);
}

bool CounterProcess::running() const
{
    return process_.state() != QProcess::NotRunning;
}

void CounterProcess::take_lines()
{
    partial_ += process_.readAll().toStdString();
    std::size_t start = 0;
    for (std::size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
        std::string line = partial_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = end + 1;
        lines_.push_back(line);
        if (on_line_) {
            on_line_(line);
        }
    }
    partial_.erase(0, start);
}

void CounterProcess::pump(std::chrono::milliseconds wait)
{
    if (running()) {
        process_.waitForReadyRead(static_cast<int>(wait.count()));
    }
    take_lines();
}

bool CounterProcess::seen(const std::string& text) const
{
    return std::any_of(lines_.begin(), lines_.end(),
                       [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool CounterProcess::wait_for(const std::string& text, std::chrono::milliseconds timeout,
                              const std::function<void()>& between, std::size_t from)
{
    QElapsedTimer elapsed;
    elapsed.start();
    std::size_t looked = from;
    while (true) {
        for (; looked < lines_.size(); ++looked) {
            if (lines_[looked].find(text) != std::string::npos) {
                return true;
            }
        }
        if (elapsed.elapsed() > timeout.count() || !running() || interrupted()) {
            return false;
        }
        pump(std::chrono::milliseconds(100));
        if (between) {
            between();
        }
    }
}

int CounterProcess::stop(std::chrono::milliseconds timeout, const std::string& line,
                         const std::function<void()>& on_line)
{
    if (running()) {
        const std::size_t from = lines_.size();
        QElapsedTimer elapsed;
        elapsed.start();
        process_.terminate();
        if (on_line && wait_for(line, timeout, {}, from)) {
            on_line();
        }
        const auto left = std::max<qint64>(timeout.count() - elapsed.elapsed(), 0);
        if (!process_.waitForFinished(static_cast<int>(left))) {
            process_.kill();
            process_.waitForFinished(5000);
            take_lines();
            return -1;
        }
    }
    take_lines();
    return exit_code();
}

std::optional<int> CounterProcess::wait_for_end(const std::function<void()>& between)
{
    while (running()) {
        if (interrupted()) {
            return std::nullopt;
        }
        pump(std::chrono::milliseconds(200));
        if (between) {
            between();
        }
    }
    take_lines();
    return exit_code();
}

int CounterProcess::exit_code() const
{
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string CounterProcess::output() const
{
    std::string all;
    for (const std::string& line : lines_) {
        all += line;
        all += '\n';
    }
    return all;
}

} // namespace velmora::sim
