// The compiled half of the Python module (velkor._velkor): the library's interface
// (include/velkor/velkor.h) one to one. Settings are a plain value whose fields the
// Python layer fills from its keyword table; a Synthesis holds the loaded data and
// one Synthesizer for each thread that works for it. Images and fields are handed
// to numpy without a copy (each array owns its buffer through a capsule), and the
// global interpreter lock is released while C++ synthesises.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "velkor/velkor.h"

namespace py = pybind11;

namespace {

// A rows x columns array that takes over the vector's buffer.
template <typename T>
py::object array_of(std::vector<T>&& values, int rows, int cols)
{
    if (values.empty())
        return py::none();
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({py::ssize_t(rows), py::ssize_t(cols)}, owned->data(), owner);
}

py::object image_array(velkor::Image& image) { return array_of(std::move(image.pixels), image.rows, image.cols); }
py::object field_array(velkor::FloatImage& field) { return array_of(std::move(field.values), field.rows, field.cols); }

// N x 4 float32: x, y, direction (radians), kind (1 ending, 2 bifurcation). The
// library's positions and directions already follow the module's conventions.
py::array_t<float> minutiae_array(const std::vector<velkor::Minutia>& minutiae)
{
    py::array_t<float> out({py::ssize_t(minutiae.size()), py::ssize_t(4)});
    auto m = out.mutable_unchecked<2>();
    for (size_t k = 0; k < minutiae.size(); ++k) {
        m(k, 0) = float(minutiae[k].x);
        m(k, 1) = float(minutiae[k].y);
        m(k, 2) = float(minutiae[k].direction);
        m(k, 3) = float(minutiae[k].kind);
    }
    return out;
}

// The master's number of each minutia (int32, N): which minutia of the master it is.
py::array_t<int32_t> minutia_ids_array(const std::vector<velkor::Minutia>& minutiae)
{
    py::array_t<int32_t> out(py::ssize_t(minutiae.size()));
    auto m = out.mutable_unchecked<1>();
    for (size_t k = 0; k < minutiae.size(); ++k)
        m(k) = minutiae[k].id;
    return out;
}

// Whether each minutia shows (1) or not (0), in the minutiae's order.
py::array_t<uint8_t> minutiae_visible_array(const std::vector<velkor::Minutia>& minutiae)
{
    py::array_t<uint8_t> out(py::ssize_t(minutiae.size()));
    auto m = out.mutable_unchecked<1>();
    for (size_t k = 0; k < minutiae.size(); ++k)
        m(k) = minutiae[k].visible ? 1 : 0;
    return out;
}

py::list points_list(const std::vector<velkor::Point>& points)
{
    py::list out;
    for (const velkor::Point& p : points)
        out.append(py::make_tuple(p.x, p.y));
    return out;
}

// The drawn parameters under the manifest's keys, as every step recorded them:
// numbers as floats, whole numbers as ints, pairs as tuples, words as str.
py::dict parameters_dict(const velkor::ImpressionParameters& p)
{
    py::dict d;
    for (const velkor::DrawnParameter& value : p.drawn) {
        const py::str key(value.key);
        if (value.values.empty())
            d[key] = value.text;
        else if (value.values.size() == 2)
            d[key] = py::make_tuple((long long)value.values[0], (long long)value.values[1]);
        else if (value.whole)
            d[key] = (long long)value.values[0];
        else
            d[key] = value.values[0];
    }
    return d;
}

// The further label kinds of an image, each as an array.
py::dict labels_dict(std::map<std::string, velkor::Image>& labels)
{
    py::dict d;
    for (auto& [name, image] : labels)
        d[py::str(name)] = image_array(image);
    return d;
}

// An impression's geometry alone (its draws and its frame), which carry() needs.
struct ImpressionGeometry {
    velkor::Impression impression;

    py::object carry(double x, double y, double direction) const
    {
        const auto carried = impression.carry({x, y}, direction);
        if (!carried)
            return py::none();
        return py::make_tuple(carried->position.x, carried->position.y, carried->direction);
    }

    // N x 2 points (or N x 3 with directions) to N x 3 (x, y, direction), NaN rows
    // for the points the impression does not hold.
    py::array_t<double> carry_points(py::array_t<double, py::array::c_style | py::array::forcecast> points) const
    {
        if (points.ndim() != 2 || (points.shape(1) != 2 && points.shape(1) != 3))
            throw velkor::Error("carry takes N x 2 points (x, y) or N x 3 (x, y, direction)");
        const auto in = points.unchecked<2>();
        py::array_t<double> out({points.shape(0), py::ssize_t(3)});
        auto o = out.mutable_unchecked<2>();
        for (py::ssize_t k = 0; k < points.shape(0); ++k) {
            const auto carried = impression.carry({in(k, 0), in(k, 1)}, points.shape(1) == 3 ? in(k, 2) : 0.0);
            o(k, 0) = carried ? carried->position.x : std::nan("");
            o(k, 1) = carried ? carried->position.y : std::nan("");
            o(k, 2) = carried ? carried->direction : std::nan("");
        }
        return out;
    }
};

ImpressionGeometry geometry_of(const velkor::Impression& i)
{
    ImpressionGeometry g;
    g.impression.parameters = i.parameters;
    g.impression.capture = i.capture;
    return g;
}

py::dict fingerprint_dict(velkor::Fingerprint& f)
{
    py::dict d;
    d["number"] = f.number;
    d["pattern"] = f.pattern_name();
    d["cores"] = points_list(f.loops);
    d["deltas"] = points_list(f.deltas);
    d["master"] = image_array(f.master);
    d["minutiae"] = minutiae_array(f.minutiae);
    d["minutia_ids"] = minutia_ids_array(f.minutiae);
    d["orientation"] = field_array(f.orientation);
    d["period"] = field_array(f.period);
    d["labels"] = labels_dict(f.labels);
    py::list impressions;
    for (velkor::Impression& i : f.impressions) {
        py::dict e;
        e["image"] = image_array(i.image);
        e["mask"] = image_array(i.mask);
        e["minutiae"] = minutiae_array(i.minutiae);
        e["minutia_ids"] = minutia_ids_array(i.minutiae);
        e["minutiae_visible"] = minutiae_visible_array(i.minutiae);
        e["orientation"] = field_array(i.orientation);
        e["period"] = field_array(i.period);
        e["clean"] = image_array(i.clean);
        e["params"] = parameters_dict(i.parameters);
        e["cores"] = points_list(i.loops);
        e["deltas"] = points_list(i.deltas);
        e["labels"] = labels_dict(i.labels);
        e["geometry"] = geometry_of(i);
        impressions.append(std::move(e));
    }
    d["impressions"] = std::move(impressions);
    return d;
}

// The loaded data and the settings, with a pool of synthesizers: a synthesizer
// serves one thread at a time, so each call takes one (or makes one) and gives it
// back when done.
class Synthesis {
public:
    Synthesis(const velkor::Settings& settings, const std::string& data) : settings(settings)
    {
        const std::string problem = velkor::settings_problem(settings);
        if (!problem.empty())
            throw py::value_error(problem);
        py::gil_scoped_release unlocked;
        resources = velkor::load_resources(data);
        pool.push_back(std::make_unique<velkor::Synthesizer>(settings, resources));
    }

    std::string directory() const { return resources.directory(); }

    // The fingerprints of the numbers, in their order, made by up to `threads`
    // threads (each with its own synthesizer; the numbers are taken in turn).
    py::list make(const std::vector<int64_t>& numbers, int threads)
    {
        for (int64_t n : numbers)
            if (n < 1 || n > 2147483647)
                throw py::value_error("the fingerprint number must lie in 1 .. 2147483647, not " + std::to_string(n));
        if (threads < 1)
            throw py::value_error("threads must be at least 1, not " + std::to_string(threads));
        std::vector<velkor::Fingerprint> made(numbers.size());
        {
            py::gil_scoped_release unlocked;
            const size_t workers = std::min(size_t(threads), numbers.size());
            std::atomic<size_t> next{0};
            std::exception_ptr failure;
            std::mutex failureLock;
            auto work = [&] {
                std::unique_ptr<velkor::Synthesizer> synthesizer;
                try {
                    synthesizer = take();
                    for (size_t k = next++; k < numbers.size(); k = next++)
                        made[k] = synthesizer->make(numbers[k]);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(failureLock);
                    if (!failure)
                        failure = std::current_exception();
                    next = numbers.size();
                }
                if (synthesizer)
                    give_back(std::move(synthesizer));
            };
            if (workers <= 1) {
                work();
            } else {
                std::vector<std::thread> running;
                for (size_t t = 0; t < workers; ++t)
                    running.emplace_back(work);
                for (std::thread& t : running)
                    t.join();
            }
            if (failure)
                std::rethrow_exception(failure);
        }
        py::list out;
        for (velkor::Fingerprint& f : made)
            out.append(fingerprint_dict(f));
        return out;
    }

    // Writes fingerprint n into the tree at directory as the program writes it.
    void write(int64_t number, const std::string& directory)
    {
        py::gil_scoped_release unlocked;
        std::unique_ptr<velkor::Synthesizer> synthesizer = take();
        try {
            synthesizer->write(number, directory);
        } catch (...) {
            give_back(std::move(synthesizer));
            throw;
        }
        give_back(std::move(synthesizer));
    }

private:
    std::unique_ptr<velkor::Synthesizer> take()
    {
        {
            std::lock_guard<std::mutex> hold(poolLock);
            if (!pool.empty()) {
                std::unique_ptr<velkor::Synthesizer> s = std::move(pool.back());
                pool.pop_back();
                return s;
            }
        }
        return std::make_unique<velkor::Synthesizer>(settings, resources);
    }

    void give_back(std::unique_ptr<velkor::Synthesizer> s)
    {
        std::lock_guard<std::mutex> hold(poolLock);
        pool.push_back(std::move(s));
    }

    velkor::Settings settings;
    velkor::Resources resources;
    std::mutex poolLock;
    std::vector<std::unique_ptr<velkor::Synthesizer>> pool;
};

// A closed interval as a (low, high) tuple.
void range_property(py::class_<velkor::Settings>& c, const char* name, velkor::Range velkor::Settings::*field)
{
    c.def_property(
        name, [field](const velkor::Settings& s) { return py::make_tuple((s.*field).low, (s.*field).high); },
        [field](velkor::Settings& s, std::pair<int, int> v) { s.*field = {v.first, v.second}; });
}

} // namespace

PYBIND11_MODULE(_velkor, m)
{
    m.doc() = "Velkor's synthesis, as the library offers it; use the velkor package instead.";
    py::register_exception<velkor::Error>(m, "Error", PyExc_RuntimeError);

    // One property for each field of velkor::Settings, named as the field.
    py::class_<velkor::Settings> settings(m, "Settings");
    settings.def(py::init<>())
        .def_readwrite("seed", &velkor::Settings::seed)
        .def_readwrite("classes", &velkor::Settings::classes)
        .def_readwrite("impressions", &velkor::Settings::impressions)
        .def_readwrite("rotation", &velkor::Settings::rotation)
        .def_readwrite("translation", &velkor::Settings::translation)
        .def_readwrite("minutiae", &velkor::Settings::minutiae)
        .def_readwrite("masks", &velkor::Settings::masks)
        .def_readwrite("fields", &velkor::Settings::fields)
        .def_readwrite("clean", &velkor::Settings::clean)
        .def_readwrite("sensor", &velkor::Settings::sensor)
        .def_readwrite("labels", &velkor::Settings::labels)
        .def_readwrite("options", &velkor::Settings::options)
        .def_property(
            "frame", [](const velkor::Settings& s) { return py::make_tuple(s.frame.width, s.frame.height); },
            [](velkor::Settings& s, std::pair<int, int> v) { s.frame = {v.first, v.second}; });
    range_property(settings, "noise", &velkor::Settings::noise);
    range_property(settings, "scratches", &velkor::Settings::scratches);
    range_property(settings, "pressure", &velkor::Settings::pressure);
    range_property(settings, "moisture", &velkor::Settings::moisture);

    py::class_<ImpressionGeometry>(m, "ImpressionGeometry")
        .def("carry", &ImpressionGeometry::carry, py::arg("x"), py::arg("y"), py::arg("direction") = 0.0)
        .def("carry_points", &ImpressionGeometry::carry_points, py::arg("points"))
        .def(py::pickle([](const ImpressionGeometry& g) {
                 const velkor::ImpressionParameters& p = g.impression.parameters;
                 const velkor::Capture& c = g.impression.capture;
                 return py::make_tuple(p.rotation, p.rotationFraction, p.translationX, p.translationY, c.captured,
                                       c.frameX, c.frameY, c.frame.width, c.frame.height);
             },
             [](py::tuple t) {
                 ImpressionGeometry g;
                 velkor::ImpressionParameters& p = g.impression.parameters;
                 velkor::Capture& c = g.impression.capture;
                 p.rotation = t[0].cast<double>();
                 p.rotationFraction = t[1].cast<double>();
                 p.translationX = t[2].cast<double>();
                 p.translationY = t[3].cast<double>();
                 c.captured = t[4].cast<bool>();
                 c.frameX = t[5].cast<int>();
                 c.frameY = t[6].cast<int>();
                 c.frame = {t[7].cast<int>(), t[8].cast<int>()};
                 return g;
             }));

    m.def("settings_problem", &velkor::settings_problem,
          "What is wrong with the settings, in the command line's words; empty when they can be used.");

    py::class_<Synthesis>(m, "Synthesis")
        .def(py::init<const velkor::Settings&, const std::string&>(), py::arg("settings"), py::arg("data") = "")
        .def_property_readonly("directory", &Synthesis::directory)
        .def("make", &Synthesis::make, py::arg("numbers"), py::arg("threads") = 1)
        .def("write", &Synthesis::write, py::arg("number"), py::arg("directory"));

    py::class_<velkor::SettingInfo>(m, "SettingInfo")
        .def_readonly("keyword", &velkor::SettingInfo::keyword)
        .def_readonly("option", &velkor::SettingInfo::option)
        .def_readonly("kind", &velkor::SettingInfo::kind)
        .def_readonly("minimum", &velkor::SettingInfo::minimum)
        .def_readonly("maximum", &velkor::SettingInfo::maximum)
        .def_readonly("words", &velkor::SettingInfo::words)
        .def_readonly("default", &velkor::SettingInfo::defaultValue)
        .def_readonly("help", &velkor::SettingInfo::help);
    m.def("with_preset", &velkor::with_preset, py::arg("settings"), py::arg("preset"),
          "The settings with a preset's sensor, pressure, moisture, distortion, rotation, translation and placement.");
    m.def("setting_list", &velkor::setting_list, "Every setting with a keyword, as the settings table holds it.");
    m.def("label_kinds", &velkor::label_kinds, "The further label kinds a Generator may be asked for, by name.");
    m.def("version", &velkor::version);
}
