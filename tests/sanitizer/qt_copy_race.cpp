// A worker that writes a buffer of ours while another thread builds a QByteArray from it: a real race, whose
// reading access is a copy made inside Qt's own library. The thread sanitizer run expects this program to give
// exactly that one report (tests/CMakeLists.txt), which proves that the suppressions for Qt's own internal races
// name Qt's functions, never the whole library, and so do not hide Qt copying or freeing our memory.
#include <array>
#include <latch>
#include <thread>

#include <QByteArray>

namespace {

constexpr int ROUNDS = 200;

} // namespace

int main()
{
    std::array<char, 256> buffer{};
    std::latch together(2);
    qsizetype copied = 0;
    std::thread writer([&buffer, &together] {
        together.arrive_and_wait();
        for (int round = 0; round < ROUNDS; ++round) {
            buffer.fill(static_cast<char>('a' + round % 26));
        }
    });
    std::thread reader([&buffer, &together, &copied] {
        together.arrive_and_wait();
        for (int round = 0; round < ROUNDS; ++round) {
            copied += QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size())).size();
        }
    });
    writer.join();
    reader.join();
    return copied > 0 ? 0 : 1;
}
