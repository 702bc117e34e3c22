// The pictures of a play: decoded ones wait for their time, the latest one
// due is shown and those it overtook are dropped.
#pragma once
#include <deque>

#include "kept_picture.h"
#include "media_api.h"

class PictureOutput {
public:
    // A decoded picture of media time `time`; its pixels are kept only
    // when there is a screen to show them. A waiting picture stamped later
    // than this one is out of order and is dropped.
    void take(const media::Picture& picture, double time, bool keepPixels);
    // Shows on `screen` (when there is one) the latest picture whose time has come.
    void present(double now, media::Screen* screen);
    bool empty() const { return waiting_.empty(); }
    size_t size() const { return waiting_.size(); }
    double nextTime() const { return waiting_.front().time; }
    double lastTime() const { return waiting_.back().time; }
    // The time of the picture on show, while there is one.
    bool showing() const { return showing_; }
    double shownTime() const { return shown_.time; }
    // Drops the waiting pictures (at a seek).
    void clear() { waiting_.clear(); }
    long shownCount() const { return shownCount_; }
    long droppedCount() const { return droppedCount_; }

private:
    struct Pending {
        double time = 0;
        KeptPicture kept;
    };

    std::deque<Pending> waiting_;
    Pending shown_;
    bool showing_ = false;
    long shownCount_ = 0;
    long droppedCount_ = 0;
};
