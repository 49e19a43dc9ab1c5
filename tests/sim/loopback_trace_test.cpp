// What the counter sends on loopback outside the servers' HTTP requests, read from strace's trace: its connections,
// its datagrams and the bytes it writes on its sockets, each held to the identity check.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "sim/identity_sentinel.h"
#include "sim/loopback_trace.h"
#include "support/other_program_ends.h"

namespace loopback_trace_test {

using velmora::sim::LoopbackSend;

// The stored names carry accents, capitals and a hyphen, while the traces below mostly carry plain
// pieces such as LEFEVRE, Dupre or Helene. The tests therefore also need identity_leaks to match
// without regard to accents or case, and to accept one half of a compound name.
const velmora::sim::SimPatient PATIENT {.nom = "LEFÈVRE-DUPRÉ", .prenom = "Marie-Hélène", .dob = "03/02/1958"};

// strace's -xx form of bytes.
std::string hex(const std::string& bytes)
{
    std::string out;
    // Lower-case digits, two per byte, so that each input byte becomes four characters: 'L' is
    // 0x4C, its high half gives '4', its low half 12 gives 'c', and the output gains \x4c.
    constexpr const char* DIGITS = "0123456789abcdef";
    for (const char c : bytes) {
        // Where char is signed, a UTF-8 byte of 0x80 or more would be negative, and shifting it
        // would index outside DIGITS. The cast keeps the index between 0 and 15.
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += DIGITS[byte >> 4U];
        out += DIGITS[byte & 0x0FU];
    }
    return out;
}

std::string summary(const LoopbackSend& send)
{
    // One line per send, so that a whole list can be compared with literals and printed on
    // failure. A send with no port shows 0: a Unix socket reads "stream unix:7781->7780:0
    // [LEFEVRE]", and a connection, which carries no bytes, ends in [].
    return send.kind + " " + send.address + ":" + std::to_string(send.port) + " [" + send.bytes + "]";
}

// The sending calls' plant, address-sanitized in that build, run traced by `launcher` with `words` after it: without
// its leak check, which LeakSanitizer refuses in a traced program (it would end the plant with status 1 whatever it
// sent); what the plant moves and the trace tells are the subject.
velmora::platform::ChildStart traced_plant(const std::vector<std::string>& launcher,
                                           const std::vector<std::string>& words)
{
    // The launcher's first word is the program and is passed separately, so the launcher must not
    // be empty. The rest are the tracer's own options and have to come before the plant's path,
    // since what follows that path belongs to the plant.
    std::vector<std::string> arguments(launcher.begin() + 1, launcher.end());
    arguments.emplace_back(VELMORA_SENDING_CALLS_PLANT);
    arguments.insert(arguments.end(), words.begin(), words.end());
    // ASAN_OPTIONS may be unset, and building a string from a null pointer is undefined, hence the
    // test below. Options already set are kept and detect_leaks=0 is added after them with a
    // colon: "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0". Coming last, it overrides
    // an earlier detect_leaks.
    const char* options = std::getenv("ASAN_OPTIONS");
    return velmora::platform::start_child_process(
        {.program = launcher.front(),
         .arguments = arguments,
         .environment = {{"ASAN_OPTIONS", (options != nullptr ? std::string(options) + ":" : "") + "detect_leaks=0"}},
         .lowered_priority = false});
}

// Works on a hand-written trace in two steps: first which sends are recognised and with what
// address and bytes, then which of them the identity check reports. The descriptor alone does not
// always give the peer: an unconnected socket shows only its inode, so the address must come from
// the call's arguments, while a connected one shows it after the arrow.
TEST(LoopbackTrace, TellsEveryConnectionDatagramAndSocketWriteToLoopbackAndOnlyThose)
{
    // The connection still in progress (EINPROGRESS) counts as made, since a non-blocking connect
    // returns that way. The sendmsg has its text in two buffers, which must come out joined as
    // Marie-Helene, and it ends in "unfinished": it is told from that first half, so its resumed
    // line at the end must not add a second send.
    const std::string trace
        = "101 connect(7<TCP:[5501]>, {sa_family=AF_INET, sin_port=htons(8080), sin_addr=inet_addr(\""
        + hex("127.0.0.1")
        + "\")}, 16) = -1 EINPROGRESS (Operation now in progress)\n"
          "101 sendto(7<TCP:[127.0.0.1:40000->127.0.0.1:8080]>, \""
        + hex("GET / HTTP/1.1")
        + "\", 14, MSG_NOSIGNAL, NULL, 0) = 14\n"
          "102 sendto(9<UDP:[161635]>, \""
        + hex("LEFEVRE") + "\", 7, 0, {sa_family=AF_INET, sin_port=htons(5555), sin_addr=inet_addr(\""
        + hex("127.0.0.1")
        + "\")}, 16) = 7\n"
          "102 sendmsg(9<UDPv6:[161636]>, {msg_name={sa_family=AF_INET6, sin6_port=htons(5556), "
          "sin6_flowinfo=htonl(0), inet_pton(AF_INET6, \""
        + hex("::1") + "\", &sin6_addr), sin6_scope_id=0}, msg_namelen=28, msg_iov=[{iov_base=\"" + hex("Marie")
        + "\", iov_len=5}, {iov_base=\"" + hex("-Helene")
        + "\", iov_len=7}], msg_iovlen=2, msg_controllen=0, msg_flags=0}, 0) = 12 <unfinished ...>\n"
          "103 write(4<UDP:[127.0.0.1:36204->127.0.0.1:9]>, \""
        + hex("03/02/1958")
        + "\", 10) = 10\n"
        // On a Unix socket (its peer unnamed).
        + "106 write(5<UNIX-STREAM:[7781->7780]>, \"" + hex("LEFEVRE")
        + "\", 7) = 7\n"
        // Elsewhere than loopback, on a file, a resumed call: none of them.
        + "104 sendto(9<UDP:[161635]>, \"" + hex("LEFEVRE")
        + "\", 7, 0, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr(\"" + hex("10.0.0.1")
        + "\")}, 16) = 7\n" + "105 write(3<" + hex("/tmp/x.log") + ">, \"" + hex("LEFEVRE") + "\", 7) = 7\n"
        + "102 <... sendmsg resumed>) = 12\n";
    std::vector<std::string> told;
    const auto sends = velmora::sim::loopback_sends(trace);
    std::transform(sends.begin(), sends.end(), std::back_inserter(told), summary);
    // Nine trace lines give six sends, in trace order. A write on a connected UDP socket is a
    // datagram and not a stream, so the kind follows the socket's protocol rather than the call's
    // name.
    EXPECT_EQ(told,
              (std::vector<std::string> {"connection 127.0.0.1:8080 []", "stream 127.0.0.1:8080 [GET / HTTP/1.1]",
                                         "datagram 127.0.0.1:5555 [LEFEVRE]", "datagram ::1:5556 [Marie-Helene]",
                                         "datagram 127.0.0.1:9 [03/02/1958]", "stream unix:7781->7780:0 [LEFEVRE]"}));

    // The bytes to a server's HTTP port are its requests, checked field by field; every datagram is checked.
    velmora::sim::SentinelInputs inputs;
    // Listing a port excuses the streams to it, not the datagrams. Port 5555 is listed although
    // only a datagram goes there, and its LEFEVRE must still be reported below.
    inputs.texts = velmora::sim::loopback_fields(sends, {8080, 5555});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    std::vector<std::string> places;
    for (const std::string& leak : leaks) {
        // A leak's text starts with the place, then " holds" and what was found. Cutting there
        // leaves the place alone; were the word absent, find would give npos and the whole text
        // would stay, which makes the comparison fail visibly.
        places.push_back(leak.substr(0, leak.find(" holds")));
    }
    EXPECT_EQ(
        places,
        (std::vector<std::string> {"the datagrams to 127.0.0.1:5555 on loopback",
                                   "the datagrams to ::1:5556 on loopback", "the datagrams to 127.0.0.1:9 on loopback",
                                   "the stream of a connection to the Unix socket 7781->7780"}))
        << ::testing::PrintToString(leaks);
}

// Text cut across calls can be recognised only once the pieces are put back together. The trace
// splits the name, the first name and the birth date over two calls each, on three kinds of
// socket, and also sends whole names to addresses that do or do not belong to the machine.
TEST(LoopbackTrace, WhatStaysOnTheMachineIsReadAsOneStreamPerConnectionAndInOrderPerDestination)
{
    // Builds one complete call line. The length argument and the result are both taken from the
    // raw bytes, not from their four-times-longer hex form, and `to` must bring the address
    // structure together with its length, as the closing parenthesis follows it directly.
    const auto sendto
        = [](const std::string& pid, const std::string& socket, const std::string& bytes, const std::string& to) {
              return pid + " sendto(" + socket + ", \"" + hex(bytes) + "\", " + std::to_string(bytes.size()) + ", 0, "
                  + to + ") = " + std::to_string(bytes.size()) + "\n";
          };
    const auto inet = [](int port, const std::string& address) {
        return "{sa_family=AF_INET, sin_port=htons(" + std::to_string(port) + "), sin_addr=inet_addr(\"" + hex(address)
            + "\")}, 16";
    };
    // The 10 is the address length: two bytes of family and the eight of /dev/log. In the same way
    // the abstract name below gives 17: two for the family, one for the leading null byte that
    // strace shows as @, and fourteen for the name.
    const std::string syslog = "{sa_family=AF_UNIX, sun_path=\"" + hex("/dev/log") + "\"}, 10";
    // The two writes on the abstract socket show only the pair 901->902. Its name appears in the
    // connect alone, so that line must come first for the leak to be placed at @velmora-helper
    // rather than at a pair of inode numbers.
    const std::string trace
        // Her name in two datagrams to syslog's socket, as a program logging in pieces sends them.
        = sendto("201", "3<UNIX:[900]>", "<13>Patient LEF", syslog)
        + sendto("201", "3<UNIX:[900]>", "EVRE", syslog)
        // A stream on an abstract socket, her first name cut across two writes.
        + "202 connect(4<UNIX-STREAM:[901]>, {sa_family=AF_UNIX, sun_path=@\"" + hex("velmora-helper")
        + "\"}, 17) = 0\n" + "202 write(4<UNIX-STREAM:[901->902]>, \"" + hex("Hel") + "\", 3) = 3\n"
        + "202 write(4<UNIX-STREAM:[901->902]>, \"" + hex("ene")
        + "\", 3) = 3\n"
        // Her birth date cut across two writes of one connection to loopback.
        + "203 write(5<TCP:[127.0.0.1:41000->127.0.0.1:7000]>, \"" + hex("dob=03/02/") + "\", 10) = 10\n"
        + "203 write(5<TCP:[127.0.0.1:41000->127.0.0.1:7000]>, \"" + hex("1958")
        + "\", 4) = 4\n"
        // Datagrams to the unspecified address and to the machine's own.
        + sendto("204", "6<UDP:[903]>", "Dupre", inet(9, "0.0.0.0"))
        + sendto("204", "6<UDP:[903]>", "Lefevre", inet(9, "192.0.2.7"))
        // To another host: not the machine's.
        + sendto("204", "6<UDP:[903]>", "Lefevre", inet(9, "198.51.100.1"));
    velmora::sim::SentinelInputs inputs;
    inputs.texts = velmora::sim::loopback_fields(velmora::sim::loopback_sends(trace, {"192.0.2.7"}), {});
    std::vector<std::string> places;
    for (const std::string& leak : velmora::sim::identity_leaks(PATIENT, inputs)) {
        // Cut at the opening quote, later than at " holds", so that what was found stays in the
        // text: the pieces must be recognised as the right part of her identity, not just
        // somewhere in the right place.
        places.push_back(leak.substr(0, leak.find(" \"")));
    }
    // Sorting frees the comparison from the order in which leaks are reported. The expected list
    // has to be kept in alphabetical order too.
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places,
              (std::vector<std::string> {
                  "the datagrams to 0.0.0.0:9 on the machine holds her name",
                  "the datagrams to 192.0.2.7:9 on the machine holds her name",
                  "the datagrams to the Unix socket /dev/log holds her name",
                  "the stream of a connection to 127.0.0.1:7000 on loopback holds her birth date",
                  "the stream of a connection to the Unix socket @velmora-helper holds her first name",
              }));
}

// Requests to an HTTP port are left out of loopback_fields, so one that the server never recorded
// would go unread. unrecorded_requests compares the requests in the trace with the recorded ones
// and gives back those that have no match.
TEST(LoopbackTrace, ARequestItsServerRefusedBeforeRecordingItIsCheckedAsTheTraceSawIt)
{
    // Every write uses the same process, descriptor and port pair, so that the trace describes one
    // connection whose bytes follow one another.
    const auto write = [](const std::string& bytes) {
        return "301 write(7<TCP:[127.0.0.1:40000->127.0.0.1:8080]>, \"" + hex(bytes) + "\", "
            + std::to_string(bytes.size()) + ") = " + std::to_string(bytes.size()) + "\n";
    };
    // The query as designed, recorded; then one with a 9 KiB line the server refused, her name in it.
    const std::string designed = "GET /patient/assurance?nom=LEFEVRE HTTP/1.1";
    // The name stands after 34 characters of request and 9216 of filler. The cut at 4000 below
    // therefore puts the start of the request line in one write and the name in the next: both
    // must be joined before the line can be read. The name also follows an escaped space, %20, and
    // not a plain one.
    const std::string refused = "GET /patient/assurance?nom=X&note=" + std::string(9 * 1024, 'a') + "%20Dupre HTTP/1.1";
    const std::string trace = write(designed + "\r\nHost: 127.0.0.1\r\n\r\n") + write(refused.substr(0, 4000))
        + write(refused.substr(4000) + "\r\nHost: 127.0.0.1\r\n\r\n");
    const auto sends = velmora::sim::loopback_sends(trace);
    velmora::sim::SentinelInputs inputs;
    // The recorded entry is the method and target without " HTTP/1.1". The first request holds
    // LEFEVRE as well, but it matches this entry, so a single leak is expected, from the refused
    // request alone.
    inputs.texts = velmora::sim::unrecorded_requests(sends, {8080}, {"GET /patient/assurance?nom=LEFEVRE"});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    // An ASSERT and not an EXPECT, since leaks[0] is read next and would be out of bounds on an
    // empty list.
    ASSERT_EQ(leaks.size(), 1U) << ::testing::PrintToString(leaks);
    EXPECT_TRUE(leaks[0].starts_with("a request to 127.0.0.1:8080 on loopback that its server did not record holds "
                                     "her name"))
        << leaks[0];
}

// Checks with a real strace what the hand-written traces assume about its output. It goes from
// launcher to child process to trace file to loopback_sends, and skips where tracing is not
// possible.
TEST(LoopbackTrace, ADatagramAProgramSendsToLoopbackIsTraced)
{
    QTemporaryDir folder;
    const std::filesystem::path trace_file = std::filesystem::path(folder.path().toStdString()) / "trace.txt";
    // The launcher is the command line that runs a program under the tracer, with this file as its
    // output. It is empty when strace is absent or not permitted, and must be tested before it is
    // used.
    const auto launcher = velmora::sim::tracer_launcher(trace_file);
    if (!launcher) {
        GTEST_SKIP() << "strace is not installed or may not trace here: the counter's sends on loopback are not traced";
    }
    // The shell's /dev/udp: a connected socket written to, as a program that connects once and writes each datagram.
    std::vector<std::string> arguments(launcher->begin() + 1, launcher->end());
    // The /dev/udp path is a redirection bash handles itself, so another shell would not do.
    // Nothing needs to listen on port 9, and the final true keeps the shell's exit status from
    // depending on how the write went.
    for (const char* word : {"/bin/bash", "-c", "echo 'LEFEVRE-DUPRE 03/02/1958' > /dev/udp/127.0.0.1/9; true"}) {
        arguments.emplace_back(word);
    }
    const auto started = velmora::platform::start_child_process(
        {.program = launcher->front(), .arguments = arguments, .lowered_priority = false});
    ASSERT_TRUE(started.process);
    started.process->close_stdin();
    // The trace is read only after the traced command has ended; before that the file could lack
    // its last lines.
    ASSERT_TRUE(started.process->wait_for_exit(30.0));
    std::ifstream in(trace_file, std::ios::binary);
    const std::string trace {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto sends = velmora::sim::loopback_sends(trace);
    // Asserted before the identity check so that a datagram missing from the trace is told apart
    // from one that was traced but not recognised. The whole trace is printed when it fails.
    ASSERT_TRUE(std::any_of(sends.begin(), sends.end(), [](const LoopbackSend& send) {
        return send.kind == "datagram" && send.port == 9;
    })) << trace;
    velmora::sim::SentinelInputs inputs;
    inputs.texts = velmora::sim::loopback_fields(sends, {});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    // Two leaks, the name and the birth date: LEFEVRE-DUPRE counts once, not once for each half.
    EXPECT_EQ(leaks.size(), 2U) << ::testing::PrintToString(leaks);
}

TEST(LoopbackTrace, WhatTheCounterSendsToAMessageQueueIsReadFromTheTraceWithTheQueuesName)
{
    // As strace writes the calls (-f -xx -yy): a queue opened, its descriptor naming it; its messages, her name cut
    // across two, her birth date after a message ending in digits; a call the trace could not name the queue of.
    const std::string queue = hex("/velmora-helene");
    // The call receives the queue's name without its leading slash, while the descriptor shows it
    // with one. The sends use the descriptor's form, so that an opening and the later messages
    // fall under the same queue.
    const std::string trace = "401 mq_open(\"" + hex("velmora-helene")
        + "\", O_RDWR|O_CREAT, 0600, {mq_flags=0, mq_maxmsg=4, mq_msgsize=64, mq_curmsgs=0}) = 3<" + queue + ">\n"
        + "401 mq_timedsend(3<" + queue + ">, \"" + hex("Patient LEFEV") + "\", 13, 1, NULL) = 0\n"
        + "402 mq_timedsend(3<" + queue + ">, \"" + hex("RE room 12") + "\", 10, 1, NULL <unfinished ...>\n"
        + "401 mq_timedsend(3<" + queue + ">, \"" + hex("03/02/1958") + "\", 10, 0, {tv_sec=0, tv_nsec=0}) = 0\n"
        + "402 <... mq_timedsend resumed>) = 0\n" + "403 mq_timedsend(5, \"" + hex("Dupre") + "\", 5, 0, NULL) = 0\n"
        + "401 mq_open(\"" + hex("velmora-other") + "\", O_WRONLY) = 4<" + hex("/velmora-other") + ">\n";
    const auto sends = velmora::sim::loopback_sends(trace);
    std::vector<std::string> told;
    std::transform(sends.begin(), sends.end(), std::back_inserter(told), summary);
    // Each mq_open gives a "queue" entry whether it creates the queue or just opens it, and each
    // mq_timedsend a "message". The unfinished send of process 402 is told once, at its place
    // between the two of 401, which keeps the messages in sending order. A bare descriptor leaves
    // the queue's name empty: "mqueue::0".
    EXPECT_EQ(told,
              (std::vector<std::string> {
                  "queue mqueue:/velmora-helene:0 []", "message mqueue:/velmora-helene:0 [Patient LEFEV]",
                  "message mqueue:/velmora-helene:0 [RE room 12]", "message mqueue:/velmora-helene:0 [03/02/1958]",
                  "message mqueue::0 [Dupre]", "queue mqueue:/velmora-other:0 []"}));
    velmora::sim::SentinelInputs inputs;
    // Joined, the messages read "Patient LEFEVRE room 1203/02/1958". The name exists only in the
    // joined text, whereas there the date runs on from the digits 12, though it stands clean in
    // its own message. Both must be found, along with the first name inside the queue's own name.
    inputs.texts = velmora::sim::loopback_fields(sends, {});
    std::vector<std::string> places;
    for (const std::string& leak : velmora::sim::identity_leaks(PATIENT, inputs)) {
        places.push_back(leak.substr(0, leak.find(" \"")));
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places,
              (std::vector<std::string> {
                  "the messages sent to a POSIX message queue strace could not name holds her name",
                  "the messages sent to the POSIX message queue /velmora-helene holds her birth date",
                  "the messages sent to the POSIX message queue /velmora-helene holds her name",
                  "the name of the POSIX message queue /velmora-helene holds her first name",
              }));
    // Four messages: three to /velmora-helene and the one to the unnamed queue. The three queues
    // are those two and /velmora-other, which was opened but sent nothing.
    EXPECT_NE(velmora::sim::loopback_note(sends, {}).find("4 message(s) to 3 POSIX message queue(s)"),
              std::string::npos)
        << velmora::sim::loopback_note(sends, {});
}

TEST(LoopbackTrace, AMessageAProgramSendsToAQueueItMadeIsTraced)
{
    QTemporaryDir folder;
    const std::filesystem::path trace_file = std::filesystem::path(folder.path().toStdString()) / "trace.txt";
    const auto launcher = velmora::sim::tracer_launcher(trace_file);
    if (!launcher) {
        GTEST_SKIP() << "strace is not installed or may not trace here: the counter's sends are not traced";
    }
    // Perl can call the system directly by number, so no helper program has to be built. The path
    // is empty when it is not installed.
    const QString perl = QStandardPaths::findExecutable(QStringLiteral("perl"));
    if (perl.isEmpty()) {
        GTEST_SKIP() << "perl, whose syscall stands for the counter's mq_open and mq_send here, is not installed";
    }
    // The queue made and sent her name, as mq_open and mq_send call the system, then removed.
    const std::string name = "velmora-trace-" + std::to_string(::getpid());
    std::vector<std::string> arguments(launcher->begin() + 1, launcher->end());
    // Perl's syscall passes a number as an integer and a string as a pointer. Command-line
    // arguments are strings, hence the "+ 0" on the call numbers and flags, while the name and
    // message stay strings. The call numbers differ between architectures and so come from the C++
    // headers. The script exits with 1 if the queue could not be opened; it does not report on the
    // send.
    for (const std::string& word : {perl.toStdString(), std::string("-e"),
                                    std::string("my ($open, $send, $unlink, $flags, $name) = map { $_ } @ARGV;"
                                                "my $queue = syscall($open + 0, $name, $flags + 0, 0600, 0);"
                                                "my $message = 'LEFEVRE-DUPRE';"
                                                "syscall($send + 0, $queue, $message, length($message), 0, 0);"
                                                "syscall($unlink + 0, $name); exit($queue < 0);"),
                                    std::to_string(SYS_mq_open), std::to_string(SYS_mq_timedsend),
                                    std::to_string(SYS_mq_unlink), std::to_string(O_CREAT | O_RDWR), name}) {
        arguments.push_back(word);
    }
    const auto started = velmora::platform::start_child_process(
        {.program = launcher->front(), .arguments = arguments, .lowered_priority = false});
    ASSERT_TRUE(started.process);
    started.process->close_stdin();
    const auto status = started.process->wait_for_exit(30.0);
    // Removes the queue in case the script stopped before doing so, since a queue outlives the
    // process that made it. It comes before the assertions, which would leave the test early. Its
    // result is ignored because the queue is normally gone already. The library call wants the
    // leading slash that the script's direct call does without.
    mq_unlink(("/" + name).c_str());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    std::ifstream in(trace_file, std::ios::binary);
    const std::string trace {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    velmora::sim::SentinelInputs inputs;
    inputs.texts = velmora::sim::loopback_fields(velmora::sim::loopback_sends(trace), {});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    // Only the message may be reported: the queue's own name holds no part of her identity.
    ASSERT_EQ(leaks.size(), 1U) << ::testing::PrintToString(leaks) << trace;
    EXPECT_TRUE(leaks[0].starts_with("the messages sent to the POSIX message queue /" + name + " holds her name"))
        << leaks[0];
}

// splice, sendfile, tee and copy_file_range name two descriptors and no bytes, so the identity
// check has nothing to read. loopback_unread lists such calls instead, and the test fixes which
// destinations make a call worth listing.
TEST(LoopbackTrace, TheCallsThatMoveBytesBetweenDescriptorsAreUncheckedWhereTheyReachAPlaceOfTheMachineOtherThanAFile)
{
    const std::string file = hex("/tmp/velmora-copy.txt");
    // Paths and pipe names inside the angle brackets come in hex, whereas the socket descriptions
    // such as TCP:[...] and UNIX-STREAM:[...] are plain. The trace has to mix both forms.
    const std::string pipe = hex("pipe:[7001]");
    // The destination's position depends on the call: splice, tee and copy_file_range give the
    // source first, sendfile gives the destination first. Reading sendfile the other way round
    // would take the file for the place reached.
    const std::string trace
        // A Unix socket connected by name, then written by splice; a TCP connection on loopback by sendfile.
        = "501 connect(4<UNIX-STREAM:[801]>, {sa_family=AF_UNIX, sun_path=\"" + hex("/run/helper.sock")
        + "\"}, 18) = 0\n" + "501 splice(3<" + pipe + ">, NULL, 4<UNIX-STREAM:[801->802]>, NULL, 13, 0) = 13\n"
        + "501 sendfile(5<TCP:[127.0.0.1:40000->127.0.0.1:7000]>, 6<" + file
        + ">, NULL, 13) = 13\n"
        // Into a pipe; onto a descriptor strace could not name; a call still running when the trace ended.
        + "502 tee(3<" + pipe + ">, 8<" + hex("pipe:[7002]") + ">, 13, 0) = 13\n" + "502 splice(3<" + pipe
        + ">, NULL, 9<" + hex("socket:[7003]")
        + ">, NULL, 13, 0 <unfinished ...>\n"
        // Left alone: a file (its bytes read by the checks of files), another host, a call that moved nothing.
        + "503 copy_file_range(6<" + file + ">, NULL, 7<" + hex("/tmp/velmora-copy-2.txt") + ">, NULL, 13, 0) = 13\n"
        + "503 sendfile(5<TCP:[10.0.0.2:40000->198.51.100.1:443]>, 6<" + file + ">, NULL, 13) = 13\n" + "503 splice(3<"
        + pipe
        + ">, NULL, 4<UNIX-STREAM:[801->802]>, NULL, 13, 0) = -1 EAGAIN (Resource "
          "temporarily unavailable)\n"
        + "503 splice(3<" + pipe
        + ">, NULL, 4<UNIX-STREAM:[801->802]>, NULL, 13, 0) = 0\n"
        // The bytes vmsplice gives a pipe are in its arguments; an io_uring call refused.
        + "504 vmsplice(8<" + hex("pipe:[7002]") + ">, [{iov_base=\"" + hex("LEFEV") + "\", iov_len=5}, {iov_base=\""
        + hex("RE") + "\", iov_len=2}], 2, 0) = 7\n"
        + "504 io_uring_setup(4, 0x7ffd3c1a2b30) = -1 ENOSYS (Function not implemented) (INJECTED)\n";
    const auto sends = velmora::sim::loopback_sends(trace);
    // A result of -1 or 0 leaves a call out because no bytes went anywhere. The unfinished splice
    // has no result, so it is listed as though it had moved some. io_uring_setup is the exception:
    // it is listed even though it failed, because the attempt itself is what counts.
    EXPECT_EQ(velmora::sim::loopback_unread(sends),
              (std::vector<std::string> {
                  "the counter's process 501 moved bytes by splice to the stream of a connection to the Unix socket "
                  "/run/helper.sock: bytes moved between two descriptors are in no argument the trace reads",
                  "the counter's process 501 moved bytes by sendfile to the stream of a connection to 127.0.0.1:7000 "
                  "on loopback: bytes moved between two descriptors are in no argument the trace reads",
                  "the counter's process 502 moved bytes by tee to the pipe 7002: bytes moved between two "
                  "descriptors are in no argument the trace reads",
                  "the counter's process 502 moved bytes by splice to the descriptor socket:[7003]: bytes moved "
                  "between two descriptors are in no argument the trace reads",
                  "the counter's process 504 called io_uring_setup, refused to it: the bytes an io_uring ring moves "
                  "are in no call a trace reads",
              }));
    velmora::sim::SentinelInputs inputs;
    inputs.texts = velmora::sim::loopback_fields(sends, {});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    // vmsplice is the one call here whose bytes stand in its arguments. Its buffers, LEFEV and RE,
    // must be joined to give the name.
    ASSERT_EQ(leaks.size(), 1U) << ::testing::PrintToString(leaks);
    EXPECT_TRUE(leaks[0].starts_with("the bytes vmsplice gave the pipe 7002 holds her name")) << leaks[0];
    // The five are the four moves listed above and the io_uring_setup.
    EXPECT_NE(velmora::sim::loopback_note(sends, {}).find("1 vmsplice call(s), 5 call(s) whose bytes the trace cannot "
                                                          "read"),
              std::string::npos)
        << velmora::sim::loopback_note(sends, {});
}

// Where a call takes her bytes beyond the counter's processes without a socket's address: a named pipe or a device
// (strace names a named pipe by its path, as a file), a memory file, a descriptor given over a Unix socket, a pipe
// that another program gave or that the counter gave away. Each case is a trace of its own, as strace writes it.
TEST(LoopbackTrace, WhatReachesAnotherProgramThroughADescriptorIsReadOrUnchecked)
{
    // Already in hex, so its size is four times the text's. The lengths and results of 34 written
    // in the traces below are those of the plain text.
    const std::string line = hex("Patient : LEFEVRE-DUPRE 03/02/1958");
    const auto pipe = [](const std::string& number) { return hex("pipe:[" + number + "]"); };
    const std::string fifo = "5<" + hex("/tmp/velmora-fifo") + ">";
    // strace puts "(deleted)" after the closing bracket, as a memory file has no name in any
    // folder. The parser has to step over it to reach the next argument.
    const std::string memfd = "3<" + hex("/memfd:plant") + ">(deleted)";
    // Names the socket with inode 801. It must stand before a giving in the trace, or the line
    // reported could not say /run/peer.sock.
    const std::string peer = "701 connect(4<UNIX-STREAM:[801]>, {sa_family=AF_UNIX, sun_path=\"" + hex("/run/peer.sock")
        + "\"}, 17) = 0\n";
    // The descriptor travels in the control data (SCM_RIGHTS); the single byte \x66 is only there
    // to carry it. The result is a parameter so that a refused giving can be written too.
    const auto give = [](const std::string& descriptor, const std::string& result) {
        return "701 sendmsg(4<UNIX-STREAM:[801->802]>, {msg_name=NULL, msg_namelen=0, msg_iov=[{iov_base=\"\\x66\", "
               "iov_len=1}], msg_iovlen=1, msg_control=[{cmsg_len=20, cmsg_level=SOL_SOCKET, cmsg_type=SCM_RIGHTS, "
               "cmsg_data=["
            + descriptor + "]}], msg_controllen=24, msg_flags=0}, MSG_NOSIGNAL) = " + result + "\n";
    };
    // Holds `line` by reference, so it may be used only while that string lives, which here is the
    // whole test.
    const auto write = [&line](const std::string& descriptor) {
        return "701 write(" + descriptor + ", \"" + line + "\", 34) = 34\n";
    };
    // Both ends of a pipe bear the same number. This line is what tells that pipe 9001 was made by
    // the counter's own processes.
    const std::string made = "701 pipe2([6<" + pipe("9001") + ">, 7<" + pipe("9001") + ">], O_CLOEXEC) = 0\n";
    const std::string moved_unread = ": bytes moved between two descriptors are in no argument the trace reads";
    struct Case {
        const char* name;
        std::string trace;
        // Where her identity is read (each leak's place), and each "unchecked" line.
        std::vector<std::string> read;
        std::vector<std::string> unchecked;
    };
    // The cases come in contrasting pairs. A write to a device can be read but a sendfile to it
    // cannot, and neither matters for /dev/null. Writing to a pipe of the counter's own is silent
    // until one end is given away; writing to a pipe nobody in the trace made is reported. The
    // pipe2 split in two shows that its descriptors must be taken from the resumed line, with
    // another process's write in between. A socket given, or a giving that failed, reports
    // nothing.
    const Case cases[] = {
        {"sendfile into a named pipe",
         "701 sendfile(" + fifo + ", " + memfd + ", [0] => [34], 34) = 34\n",
         {},
         {"the counter's process 701 moved bytes by sendfile to /tmp/velmora-fifo (a file or a named pipe, which "
          "strace names alike)"
          + moved_unread}},
        {"splice into a named pipe",
         "701 splice(6<" + pipe("9001") + ">, NULL, " + fifo + ", NULL, 34, 0) = 34\n",
         {},
         {"the counter's process 701 moved bytes by splice to /tmp/velmora-fifo (a file or a named pipe, which "
          "strace names alike)"
          + moved_unread}},
        {"sendfile into a device",
         "701 sendfile(8<" + hex("/dev/tty") + "<char 5:0>>, " + memfd + ", [0] => [34], 34) = 34\n"
             + write("8<" + hex("/dev/pts/3") + "<char 136:3>>"),
         {"the bytes written to the device /dev/pts/3"},
         {"the counter's process 701 moved bytes by sendfile to the device /dev/tty" + moved_unread}},
        {"the null device takes bytes nowhere",
         "701 sendfile(8<" + hex("/dev/null") + "<char 1:3>>, " + memfd + ", [0] => [34], 34) = 34\n"
             + write("8<" + hex("/dev/null") + "<char 1:3>>"),
         {},
         {}},
        {"copy_file_range into a memory file",
         "701 copy_file_range(6<" + hex("/tmp/velmora-copy.txt") + ">, NULL, " + memfd + ", NULL, 34, 0) = 34\n",
         {},
         {"the counter's process 701 moved bytes by copy_file_range to the memory file /memfd:plant" + moved_unread}},
        {"a memory file written, then given over a Unix socket",
         write(memfd) + peer + give(memfd, "1"),
         {"the bytes written to the memory file /memfd:plant"},
         {"the counter's process 701 gave the descriptor of the memory file /memfd:plant by sendmsg to the stream of "
          "a connection to the Unix socket /run/peer.sock: what a descriptor holds is in no argument the trace "
          "reads"}},
        {"a pipe of the counter's written, its reading end given over a Unix socket",
         made + write("7<" + pipe("9001") + ">") + peer + give("6<" + pipe("9001") + ">", "1"),
         {"the bytes written to the pipe 9001, which the counter gave over a Unix socket"},
         {}},
        {"a pipe of the counter's, made while another call ran, written",
         "701 pipe2( <unfinished ...>\n702 write(1<" + pipe("9100") + ">, \"\\x61\", 1) = 1\n"
             + "701 <... pipe2 resumed>[6<" + pipe("9001") + ">, 7<" + pipe("9001") + ">], O_CLOEXEC) = 0\n"
             + write("7<" + pipe("9001") + ">"),
         {},
         {}},
        {"a pipe no process of the counter's made written",
         write("9<" + pipe("9002") + ">"),
         {"the bytes written to the pipe 9002, which no process of the counter's made"},
         {}},
        {"the pipe of the counter's output written", write("1<" + pipe("9100") + ">"), {}, {}},
        {"a socket given, a giving refused",
         peer + give("9<UNIX-STREAM:[803->804]>", "1") + give(memfd, "-1 EBADF (Bad file descriptor)"),
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The last argument lists the pipes that carry the counter's output. No pipe2 in the trace
        // made 9100, so without it a write there would be reported like the one to 9002.
        const auto sends = velmora::sim::loopback_sends(c.trace, {}, {"9100"});
        velmora::sim::SentinelInputs inputs;
        inputs.texts = velmora::sim::loopback_fields(sends, {});
        std::vector<std::string> places;
        for (const std::string& leak : velmora::sim::identity_leaks(PATIENT, inputs)) {
            const std::string place = leak.substr(0, leak.find(" holds"));
            // The text holds both name and birth date, so one place can give two leaks. Each place
            // is kept once, in order of first appearance, to match the single entry in the table.
            if (std::find(places.begin(), places.end(), place) == places.end()) {
                places.push_back(place);
            }
        }
        EXPECT_EQ(places, c.read) << c.name;
        EXPECT_EQ(velmora::sim::loopback_unread(sends), c.unchecked) << c.name;
    }
}

// Each of the system's calls that moves bytes, planted: a program sends her name and birth date by that call to a
// place of its own, or to another program's (the test's: a named pipe it reads, a Unix socket it takes a descriptor
// from or gives a pipe over), traced as the counter is.
TEST(LoopbackTrace, EachWayAProgramMovesBytesToAPlaceOfTheMachineIsReadOrFailsTheCheck)
{
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    // Asked once up front, with a file of its own, so that a machine unable to trace skips the
    // test. Inside the loop a missing launcher is a failure.
    if (!velmora::sim::tracer_launcher(std::filesystem::path(root) / "trial.txt")) {
        GTEST_SKIP() << "strace is not installed or may not trace here: the counter's sends are not traced";
    }
    struct Case {
        const char* call;
        std::string place;
        // Her identity read from the call's arguments.
        bool read;
        // What the one "unchecked" line says of the call and where its bytes went; none when null. Neither read nor
        // unchecked: a file's bytes are read by the checks of files, whatever call wrote them.
        const char* unchecked = nullptr;
    };
    const std::string file = "file:" + root + "/written.txt";
    const std::string fifo = root + "/fifo";
    // Abstract socket names are shared by the programs on the machine, so the process number keeps
    // two runs of this test apart.
    const std::string socket_name = "velmora-trace-peer-" + std::to_string(::getpid());
    constexpr const char* PATH_UNCHECKED = " (a file or a named pipe, which strace names alike)";
    // Each row expects one of four outcomes: read, unchecked, both, or neither. The memory file
    // given away is both: its bytes are read from the write, yet the giving is also listed, since
    // the descriptor may hold more than was seen. sendfile into written.txt is listed although it
    // is an ordinary file, because its path cannot be told from a named pipe's.
    const Case cases[] = {
        {"write", "tcp", true},
        {"writev", "unix", true},
        {"pwritev2", "tcp", true},
        {"send", "unix", true},
        {"sendto", "tcp", true},
        {"sendmsg", "unix", true},
        {"sendmmsg", "tcp", true},
        {"vmsplice", "pipe", true},
        {"sendfile", "tcp", false, "by sendfile to the stream of a connection to 127.0.0.1:"},
        {"sendfile", "unix", false, "by sendfile to the stream of a connection to the Unix socket "},
        {"splice", "tcp", false, "by splice to the stream of a connection to 127.0.0.1:"},
        {"splice", "unix", false, "by splice to the stream of a connection to the Unix socket "},
        {"splice", "pipe", false, "by splice to the pipe "},
        {"tee", "pipe", false, "by tee to the pipe "},
        {"sendfile", "file:" + fifo, false, PATH_UNCHECKED},
        {"splice", "file:" + fifo, false, PATH_UNCHECKED},
        {"sendfile", file, false, PATH_UNCHECKED},
        {"sendfile", "file:/dev/zero", false, "by sendfile to the device /dev/zero"},
        {"write", "given:@" + socket_name, true,
         "gave the descriptor of the memory file /memfd:plant-given by sendmsg to the stream of a connection to the "
         "Unix socket @"},
        {"write", "received:@" + socket_name, true},
        {"pwrite64", file, false},
        {"pwritev", file, false},
        {"copy_file_range", file, false},
    };
    const std::string text = "LEFEVRE-DUPRE 03/02/1958";
    for (const Case& c : cases) {
        const std::string name = std::string(c.call) + " to " + c.place;
        const std::filesystem::path trace_file = std::filesystem::path(root) / "trace.txt";
        // All cases share one trace file. Without this, a case whose tracing wrote nothing would
        // be judged on the trace of the case before it.
        std::filesystem::remove(trace_file);
        // The other program's ends, made before the plant reaches them.
        const velmora::test::NamedPipeReader reader(fifo);
        velmora::test::DescriptorPeer peer(socket_name);
        ASSERT_TRUE(reader.open() && peer.listening()) << name;
        const auto launcher = velmora::sim::tracer_launcher(trace_file);
        ASSERT_TRUE(launcher);
        // The plant's three words are the call to use, the place to reach and the text to move.
        const auto started = traced_plant(*launcher, {c.call, c.place, text});
        ASSERT_TRUE(started.process) << name;
        started.process->close_stdin();
        const bool received = c.place.starts_with("received:");
        // give_pipe runs only for the "received" case, thanks to the short circuit. It must come
        // before the wait for the plant's exit: the plant needs the pipe to write its text, so
        // waiting first would leave each side waiting for the other.
        ASSERT_TRUE(!received || peer.give_pipe(30.0)) << name << ": the plant never asked for a pipe";
        const auto status = started.process->wait_for_exit(30.0);
        ASSERT_TRUE(status) << name;
        ASSERT_EQ(status->code, 0) << name << ": the plant did not move its text";
        // What the other program got: her text, else the check's silence proves nothing.
        if (received) {
            EXPECT_EQ(peer.piped(), text) << name;
        } else if (c.place.starts_with("given:")) {
            // Read after the plant has ended. That works because a descriptor passed over a socket
            // keeps the memory file alive without its maker.
            EXPECT_EQ(peer.taken(30.0), text) << name;
        } else if (c.place == "file:" + fifo) {
            EXPECT_EQ(reader.read(), text) << name;
        }
        std::ifstream in(trace_file, std::ios::binary);
        const std::string trace {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto sends = velmora::sim::loopback_sends(trace);
        velmora::sim::SentinelInputs inputs;
        inputs.texts = velmora::sim::loopback_fields(sends, {});
        const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
        const auto unread = velmora::sim::loopback_unread(sends);
        // Two leaks stand for the name and the birth date, so a text of which only half was read
        // fails as well.
        EXPECT_EQ(leaks.size(), c.read ? 2U : 0U) << name << ": " << ::testing::PrintToString(leaks);
        EXPECT_EQ(unread.size(), c.unchecked != nullptr ? 1U : 0U)
            << name << ": " << ::testing::PrintToString(unread) << "\n"
            << trace;
        // The count above is only an EXPECT and the test goes on after it fails, so an empty list
        // must be caught before unread[0] is read.
        if (c.unchecked != nullptr && !unread.empty()) {
            // Only a fragment is compared, as process numbers, ports and pipe numbers change from
            // run to run.
            EXPECT_NE(unread[0].find(c.unchecked), std::string::npos) << name << ": " << unread[0];
        }
    }
}

// io_uring moves bytes through rings no trace reads: the traced program is refused it, and the attempt fails the check.
TEST(LoopbackTrace, AProgramThatTriesIoUringIsRefusedItAndTheCheckFails)
{
    QTemporaryDir folder;
    const std::filesystem::path trace_file = std::filesystem::path(folder.path().toStdString()) / "trace.txt";
    const auto launcher = velmora::sim::tracer_launcher(trace_file);
    if (!launcher) {
        GTEST_SKIP() << "strace is not installed or may not trace here: the counter's sends are not traced";
    }
    // The dash fills the word for the place, keeping the order of call, place and text that the
    // other runs of the plant use.
    const auto started = traced_plant(*launcher, {"io_uring_setup", "-", "LEFEVRE-DUPRE"});
    ASSERT_TRUE(started.process);
    started.process->close_stdin();
    const auto status = started.process->wait_for_exit(30.0);
    ASSERT_TRUE(status);
    // 3: the plant's io_uring_setup answered ENOSYS.
    EXPECT_EQ(status->code, 3);
    std::ifstream in(trace_file, std::ios::binary);
    const std::string trace {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto unread = velmora::sim::loopback_unread(velmora::sim::loopback_sends(trace));
    // Exactly one line is expected although no byte was moved. An empty list would mean that a
    // program could try io_uring unnoticed.
    ASSERT_EQ(unread.size(), 1U) << ::testing::PrintToString(unread) << trace;
    EXPECT_NE(unread[0].find("called io_uring_setup, refused to it"), std::string::npos) << unread[0];
}

} // namespace loopback_trace_test
