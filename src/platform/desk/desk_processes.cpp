/*
 * Answers process queries from whatever desk the shared source holds at that moment, so two calls
 * in a row may see different desks.
 */
#include "platform/desk/desk_processes.h"

#include <algorithm>

namespace velmora::platform {

DeskProcessList::DeskProcessList(std::shared_ptr<const DeskSource> source) : source_(std::move(source)) {}

std::vector<ProcessInfo> DeskProcessList::processes() const
{
    const auto desk = source_->current();
    std::vector<ProcessInfo> list;
    list.reserve(desk->processes.size());
    for (const auto& p : desk->processes) {
        list.push_back({p.pid, p.name, p.image_path});
    }
    // A stable sort keeps entries that share a pid in desk order, so the first of them here is
    // also the one image_path finds.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return list;
}

std::optional<std::string> DeskProcessList::image_path(ProcessId pid) const
{
    const auto desk = source_->current();
    const auto it = std::find_if(desk->processes.begin(), desk->processes.end(),
                                 [pid](const DeskProcess& p) { return p.pid == pid; });
    return it == desk->processes.end() ? std::nullopt : it->image_path;
}

std::shared_ptr<const ProcessList> make_process_list()
{
    return std::make_shared<const DeskProcessList>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
