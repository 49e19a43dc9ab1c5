// A worker that writes pixels of ours while another thread copies an image Qt Gui made over them: a real race,
// whose reading access is a copy made inside Qt Gui. The thread sanitizer run expects this program to give
// exactly that one report (tests/CMakeLists.txt): Qt Gui is no more left out whole than Qt Core is.
#include <array>
#include <latch>
#include <thread>

#include <QImage>

namespace {

constexpr int ROUNDS = 200;
constexpr int SIDE = 16;

} // namespace

int main()
{
    std::array<uchar, SIDE * SIDE> pixels{};
    std::latch together(2);
    qsizetype copied = 0;
    std::thread writer([&pixels, &together] {
        together.arrive_and_wait();
        for (int round = 0; round < ROUNDS; ++round) {
            pixels.fill(static_cast<uchar>(round));
        }
    });
    std::thread reader([&pixels, &together, &copied] {
        together.arrive_and_wait();
        const QImage over_ours(pixels.data(), SIDE, SIDE, SIDE, QImage::Format_Grayscale8);
        for (int round = 0; round < ROUNDS; ++round) {
            copied += over_ours.copy().sizeInBytes();
        }
    });
    writer.join();
    reader.join();
    return copied > 0 ? 0 : 1;
}
