#pragma once

// The program ends by a signal that came while an act waited (for the database server, for another
// program): nobody is at the screen to answer, and a window the act left open closes with what it held and
// had not saved dropped. While a TEndingUnasked that is on lives, the questions whether to drop such work
// answer "drop" unasked.
class TEndingUnasked {
public:
    explicit TEndingUnasked(bool on) : on_(on) {
        if (on_)
            ++Depth();
    }
    ~TEndingUnasked() {
        if (on_)
            --Depth();
    }
    TEndingUnasked(const TEndingUnasked&) = delete;
    TEndingUnasked& operator=(const TEndingUnasked&) = delete;

    static bool On() { return Depth() > 0; }

private:
    static int& Depth() {
        static int depth = 0;
        return depth;
    }
    bool on_;
};
