// The virtual image device reads images from a Unix socket named by the
// environment variable FP_VIRTUAL_IMAGE when the library context is made: each
// image is two native 32-bit integers, width and height, then width * height bytes
// row by row. An image is sent only while the device waits for a finger (the
// device's finger status says so), from a short-lived writer thread, because the
// device reads the socket on this thread's main context.
//
// The library models a sensor's warming: after a few minutes of work a device
// refuses to scan ("disabled to prevent overheating") until it has cooled. The
// matcher therefore starts a fresh context and device whenever the device is no
// longer cold; enrolled prints stay valid, being of the same driver and device.
//
// The library logs every bozorth3 comparison as a debug line "score S/T"; a log
// handler keeps the highest S of the current verification.
#include "fprint_match.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern "C" {
#include <fprint.h>
}

namespace {

struct ScoreLog {
    int highest = -1;
    int threshold = -1;
};
ScoreLog* currentScores = nullptr;

void log_handler(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    int score = 0, threshold = 0;
    if (currentScores && message && std::sscanf(message, "score %d/%d", &score, &threshold) == 2) {
        currentScores->highest = std::max(currentScores->highest, score);
        currentScores->threshold = threshold;
    }
}

bool write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::vector<uint8_t> image_message(const cv::Mat& gray8)
{
    const int32_t header[2] = {gray8.cols, gray8.rows};
    std::vector<uint8_t> message(sizeof header + size_t(gray8.cols) * gray8.rows);
    std::memcpy(message.data(), header, sizeof header);
    for (int r = 0; r < gray8.rows; ++r)
        std::memcpy(message.data() + sizeof header + size_t(r) * gray8.cols, gray8.ptr<uint8_t>(r), size_t(gray8.cols));
    return message;
}

} // namespace

struct FprintMatcher::State {
    std::filesystem::path socketDir;
    std::string socketPath;
    FpContext* context = nullptr;
    FpDevice* device = nullptr;
    int client = -1;
    std::vector<FpPrint*> prints;

    bool finger_needed() const
    {
        return (fp_device_get_finger_status(device) & FP_FINGER_STATUS_NEEDED) != 0;
    }
    void turn() { g_main_context_iteration(nullptr, FALSE); }
    bool start(std::string& problem);
    void stop();
    bool cool(std::string& problem)
    {
        if (fp_device_get_temperature(device) == FP_TEMPERATURE_COLD)
            return true;
        stop();
        return start(problem);
    }
    void turn_blocking() { g_main_context_iteration(nullptr, TRUE); }

    // Waits (turning the main context) until the device wants a finger or `done`.
    bool wait_for_finger(const bool& done)
    {
        while (!done && !finger_needed())
            turn_blocking();
        return !done;
    }
    // Sends one image while the main context keeps turning.
    void send(const cv::Mat& gray8)
    {
        const std::vector<uint8_t> message = image_message(gray8);
        bool sent = false;
        std::thread writer([&] {
            write_all(client, message.data(), message.size());
            sent = true;
            g_main_context_wakeup(nullptr);
        });
        // The device reads on this thread: keep turning until the bytes are gone.
        while (!sent)
            turn_blocking();
        writer.join();
    }
};

bool FprintMatcher::State::start(std::string& problem)
{
    std::error_code ignored;
    std::filesystem::remove(socketPath, ignored);
    setenv("FP_VIRTUAL_IMAGE", socketPath.c_str(), 1);
    context = fp_context_new();
    GPtrArray* devices = fp_context_get_devices(context);
    for (guint i = 0; devices && i < devices->len; ++i) {
        auto* d = static_cast<FpDevice*>(g_ptr_array_index(devices, i));
        if (std::strcmp(fp_device_get_driver(d), "virtual_image") == 0)
            device = d;
    }
    if (!device) {
        problem = "the fingerprint library offers no virtual image device";
        return false;
    }
    GError* error = nullptr;
    if (!fp_device_open_sync(device, nullptr, &error)) {
        problem = std::string("cannot open the virtual image device: ") + (error ? error->message : "");
        if (error)
            g_error_free(error);
        return false;
    }
    client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        problem = "cannot connect to the virtual image device";
        return false;
    }
    for (int i = 0; i < 20; ++i)
        turn();
    return true;
}

void FprintMatcher::State::stop()
{
    if (client >= 0)
        ::close(client);
    client = -1;
    if (device)
        fp_device_close_sync(device, nullptr, nullptr);
    device = nullptr;
    if (context)
        g_object_unref(context);
    context = nullptr;
}

FprintMatcher::FprintMatcher() : state(std::make_unique<State>()) {}

FprintMatcher::~FprintMatcher()
{
    for (FpPrint* p : state->prints)
        g_object_unref(p);
    state->stop();
    currentScores = nullptr;
    std::error_code error;
    if (!state->socketDir.empty())
        std::filesystem::remove_all(state->socketDir, error);
}

bool FprintMatcher::open(std::string& problem)
{
    char pattern[] = "/tmp/velkor-match-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem = "cannot make a directory for the device socket";
        return false;
    }
    state->socketDir = pattern;
    state->socketPath = (state->socketDir / "image.socket").string();
    g_log_set_default_handler(log_handler, nullptr);

    return state->start(problem);
}

int FprintMatcher::enrol(const cv::Mat& gray8)
{
    struct Enrolment {
        bool done = false;
        int stages = 0;
        FpPrint* print = nullptr;
    } enrolment;
    std::string problem;
    if (!state->cool(problem))
        return -1;
    FpPrint* templ = fp_print_new(state->device);
    fp_print_set_finger(templ, FP_FINGER_RIGHT_INDEX);
    auto progress = [](FpDevice*, gint stage, FpPrint*, gpointer data, GError* error) {
        auto* e = static_cast<Enrolment*>(data);
        if (!error)
            e->stages = stage;
    };
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* e = static_cast<Enrolment*>(data);
        e->print = fp_device_enroll_finish(FP_DEVICE(source), result, nullptr);
        e->done = true;
    };
    fp_device_enroll(state->device, templ, nullptr, progress, &enrolment, nullptr, finished, &enrolment);
    // Every stage takes the same image; a stage the device rejects takes it again.
    int sent = 0;
    while (!enrolment.done && sent < 4 * fp_device_get_nr_enroll_stages(state->device)) {
        if (!state->wait_for_finger(enrolment.done))
            break;
        state->send(gray8);
        ++sent;
        // Wait until the device has taken this image (the finger is no longer needed
        // or the enrolment went on or ended).
        const int stagesBefore = enrolment.stages;
        while (!enrolment.done && enrolment.stages == stagesBefore && state->finger_needed())
            state->turn_blocking();
        while (!enrolment.done && enrolment.stages == stagesBefore && !state->finger_needed())
            state->turn_blocking();
    }
    while (!enrolment.done)
        state->turn_blocking();
    if (!enrolment.print)
        return -1;
    state->prints.push_back(enrolment.print);
    return int(state->prints.size()) - 1;
}

MatchResult FprintMatcher::verify(int handle, const cv::Mat& probe)
{
    MatchResult result;
    if (handle < 0 || handle >= int(state->prints.size()))
        return result;
    struct Verification {
        bool done = false;
        bool completed = false;
        bool matched = false;
        std::string problem;
    } verification;
    if (!state->cool(result.problem))
        return result;
    ScoreLog scores;
    currentScores = &scores;
    auto finished = [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* v = static_cast<Verification*>(data);
        gboolean match = FALSE;
        GError* error = nullptr;
        v->completed = fp_device_verify_finish(FP_DEVICE(source), res, &match, nullptr, &error);
        v->matched = match;
        if (error) {
            v->problem = error->message;
            g_error_free(error);
        }
        v->done = true;
    };
    fp_device_verify(state->device, state->prints[size_t(handle)], nullptr, nullptr, nullptr, nullptr, finished,
                     &verification);
    if (state->wait_for_finger(verification.done))
        state->send(probe);
    while (!verification.done)
        state->turn_blocking();
    currentScores = nullptr;
    result.completed = verification.completed;
    result.matched = verification.matched;
    result.score = scores.highest;
    result.threshold = scores.threshold;
    result.problem = verification.problem;
    return result;
}
