#pragma once
// The real counter program velmora_wp as a child process of the simulation: started with its environment,
// its output read line by line as it comes, stopped the way a Windows session ends it (a quit request).
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QProcess>

namespace velmora::sim {

class CounterProcess {
public:
    using LineSink = std::function<void(const std::string& line)>;

    CounterProcess(std::string program, std::map<std::string, std::string> environment, LineSink on_line);
    ~CounterProcess();
    CounterProcess(const CounterProcess&) = delete;
    CounterProcess& operator=(const CounterProcess&) = delete;

    // False when the program could not be started.
    bool start();
    bool running() const;
    // Reads what the program wrote during at most `wait`, handing each complete line to the sink.
    void pump(std::chrono::milliseconds wait);
    // Pumps until a line holding `text` shows among the lines from index `from` on; false when `timeout`
    // passed or the program ended first. `between` runs after each read.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout, const std::function<void()>& between,
                  std::size_t from = 0);
    bool seen(const std::string& text) const;
    // Asks the program to quit and waits for its end; its exit code, or -1 when it had to be killed or crashed.
    int stop(std::chrono::milliseconds timeout);
    // Waits for the program to end by itself (someone closed it); its exit code.
    int wait_for_end(const std::function<void()>& between);

    const std::vector<std::string>& lines() const { return lines_; }
    std::string output() const;

private:
    void take_lines();

    const std::string program_;
    const std::map<std::string, std::string> environment_;
    const LineSink on_line_;
    QProcess process_{};
    std::string partial_{};
    std::vector<std::string> lines_{};
};

} // namespace velmora::sim
