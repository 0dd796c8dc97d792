#pragma once
// What a synthesis step drew, as named values in the order the step records them.
// The manifest writes them under their keys, the library hands them over as an
// impression's drawn parameters and Python as its `params`, so the draws of a new
// step reach all three without a change to any of them.
//
// A record made with keysOnly set holds every key with no value (null), as a line
// that has no such draws (a master's) writes them.

#include <string>
#include <vector>

struct DrawnValue {
    enum class Kind {
        Null,   // not drawn
        Number, // a number, written with at most `decimals` decimals
        Whole,  // a whole number
        Pair,   // two whole numbers, [first, second]
        Text,   // a word
        List,   // whole numbers, [a, b, ...]
    };
    std::string key;
    Kind kind = Kind::Null;
    double first = 0;
    double second = 0;
    int decimals = 0;
    std::string text;
    std::vector<double> list;
};

class DrawnValues {
public:
    explicit DrawnValues(bool keysOnly = false) : keysOnly_(keysOnly) {}

    void number(const char* key, double value, int decimals) { add(key, DrawnValue::Kind::Number, value, 0, decimals); }
    void whole(const char* key, double value) { add(key, DrawnValue::Kind::Whole, value, 0, 0); }
    void pair(const char* key, double first, double second) { add(key, DrawnValue::Kind::Pair, first, second, 0); }
    void text(const char* key, const std::string& word)
    {
        add(key, DrawnValue::Kind::Text, 0, 0, 0);
        if (!keysOnly_)
            entries.back().text = word;
    }
    void list(const char* key, const std::vector<double>& values)
    {
        add(key, DrawnValue::Kind::List, 0, 0, 0);
        if (!keysOnly_)
            entries.back().list = values;
    }
    // A key whose value this record does not have.
    void null(const char* key)
    {
        DrawnValue value;
        value.key = key;
        entries.push_back(std::move(value));
    }

    const std::vector<DrawnValue>& values() const { return entries; }
    void append(const DrawnValues& other) { entries.insert(entries.end(), other.entries.begin(), other.entries.end()); }

    bool keys_only() const { return keysOnly_; }

private:
    void add(const char* key, DrawnValue::Kind kind, double first, double second, int decimals)
    {
        if (keysOnly_) {
            null(key);
            return;
        }
        entries.push_back({key, kind, first, second, decimals, {}, {}});
    }
    bool keysOnly_ = false;
    std::vector<DrawnValue> entries;
};
