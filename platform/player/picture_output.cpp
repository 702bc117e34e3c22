/*
 * Keeps the waiting pictures in rising order of time, so the front is the next one due and the
 * back the furthest ahead; taking and presenting both rely on that order.
 */
#include "picture_output.h"

void PictureOutput::take(const media::Picture& picture, double time, bool keepPixels) {
    while (!waiting_.empty() && waiting_.back().time > time) {
        waiting_.pop_back();
        ++droppedCount_;
    }
    Pending pending;
    pending.time = time;
    if (keepPixels)
        pending.kept.keep(picture);
    waiting_.push_back(std::move(pending));
}

void PictureOutput::present(double now, media::Screen* screen) {
    bool due = false;
    while (!waiting_.empty() && waiting_.front().time <= now) {
        // With pictures at 1.00 and 1.04 and `now` at 1.05, the first counts as dropped and only
        // the second is shown.
        if (due)
            ++droppedCount_;
        shown_ = std::move(waiting_.front());
        waiting_.pop_front();
        due = true;
    }
    if (!due)
        return;
    showing_ = true;
    ++shownCount_;
    if (screen && !shown_.kept.empty())
        screen->show(shown_.kept.picture);
}
