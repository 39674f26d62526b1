#pragma once

// What the slide-properties tests share: an album list of slides, the
// sheet run modally on one of them, and a tab brought up by its type.

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Slide.h"
#include "core/model/SlideContainer.h"
#include "core/model/Video.h"
#include "dialogs/DlgPicConf.h"
#include "tests/dialogs/DialogsTest.h"

namespace picconftest {

// Slides that an album list holds, some of them selected.
class SlideList : public ISlideContainer {
public:
    // slideTime for every slide; with albumTimes, the next slide's
    // transition time (none after the last), as an album reckons it.
    double GetSlideTime(const CSlide* slide) const override {
        if (!albumTimes)
            return slideTime;
        const int i = IndexOfSlide(slide);
        if (i < 0 || i + 1 >= GetCount())
            return 0;
        double t = 0;
        slides[size_t(i + 1)]->GetTimes(nullptr, &t, nullptr);
        return t;
    }
    void AppendSlides(std::vector<CSlide*>& list, BOOL selectedOnly) const override {
        for (size_t i = 0; i < slides.size(); ++i)
            if (!selectedOnly || selected[i])
                list.push_back(slides[i].get());
    }
    int IndexOfSlide(const CSlide* slide) const override {
        for (size_t i = 0; i < slides.size(); ++i)
            if (slides[i].get() == slide)
                return int(i);
        return -1;
    }
    int GetCount() const override { return int(slides.size()); }

    // An empty picture: a slide without an item.
    CSlide* Add(const std::string& picture) {
        slides.push_back(std::make_unique<CSlide>());
        selected.push_back(false);
        CSlide* slide = slides.back().get();
        slide->SetContainer(this);
        if (!picture.empty())
            slide->InsertPictureItem(picture.c_str(), -1);
        return slide;
    }
    CSlide* AddVideo(const std::string& clip) {
        CSlide* slide = Add("");
        CVideo video(clip);
        slide->InsertItem(&video, -1);
        return slide;
    }
    CSlide* at(int i) { return slides[size_t(i)].get(); }

    std::vector<std::unique_ptr<CSlide>> slides;
    std::vector<bool> selected;
    double slideTime = 2;
    bool albumTimes = false;
};

inline void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Runs the sheet on the slide, with step once it stands; then cancels it.
inline void RunSheet(CSlide* slide, const std::function<void(CDlgPicConf&)>& step) {
    WhenShown<CDlgPicConf>([&](CDlgPicConf& sheet) {
        Settle();
        step(sheet);
        sheet.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CDlgPicConf sheet(nullptr);
    sheet.SetSlide(slide);
    EXPECT_EQ(sheet.DoModal(), 1);
}

// Shows the first tab of type Tab; null when the page has none.
template <class Tab>
Tab* ShowTab(CDlgPicConfPage& page) {
    const auto& pages = page.GetPages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (auto* tab = dynamic_cast<Tab*>(pages[i].get())) {
            page.GetTabPanel().SetCurPage(int(i));
            page.OnTabChanged(false);
            Settle();
            return tab;
        }
    return nullptr;
}

// Runs the sheet with the tab of type Tab shown, then step.
template <class Tab>
void RunOnTab(CSlide* slide, const std::function<void(CDlgPicConf&, Tab&)>& step) {
    RunSheet(slide, [&](CDlgPicConf& sheet) {
        Tab* tab = ShowTab<Tab>(sheet.GetMainPage());
        EXPECT_NE(tab, nullptr);
        if (tab)
            step(sheet, *tab);
    });
}

}  // namespace picconftest
