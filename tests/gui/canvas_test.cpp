// The canvas of a form as the window module shows it, in process on the
// offscreen platform: the engine's pixels appear in the client area as they
// are, and a window shape becomes the window's mask (the offscreen platform
// shows no masks, so the mask itself is checked).
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegion>
#include <QWidget>
#include <vector>

#include "engine/engine.h"
#include "platform/window.h"

namespace {

constexpr bas::ObjectId kForm = bas::objectId(30, 7);

struct CanvasFixture : testing::Test {
  CanvasFixture() {
    ws = &bas::widgets(e);
    EXPECT_TRUE(ws->create(kForm, 30));
    ws->set(kForm, bas::Prop::Caption, bas::WidgetValue::str("canvas"));
  }
  QWidget* window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "canvas") return w;
    return nullptr;
  }
  bas::Engine e;
  bas::Widgets* ws = nullptr;
};

TEST_F(CanvasFixture, TheClientAreaShowsTheEnginesPixels) {
  bas::PixelImage pixels;
  pixels.width = 4;
  pixels.height = 2;
  pixels.px.assign(8, 0xFF123456u);
  pixels.at(3, 1) = 0xFFFF0000u;
  ws->call(kForm, bas::Method::Show);
  ws->showCanvas(kForm, &pixels);
  QWidget* client = window()->findChild<QWidget*>();
  ASSERT_NE(client, nullptr);
  const QImage shot = client->grab().toImage();
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(shot.pixel(3, 1) & 0xFFFFFF, 0xFF0000u);
  ws->showCanvas(kForm, nullptr);
}

TEST_F(CanvasFixture, AWindowShapeBecomesTheWindowsMask) {
  ws->call(kForm, bas::Method::Show);
  ws->setWindowShape(kForm, {{3, 0, 3, 1}, {0, 1, 10, 1}});
  QWidget* w = window();
  ASSERT_NE(w, nullptr);
  const QRegion mask = w->mask();
  EXPECT_TRUE(mask.contains(QPoint(3, 0)));
  EXPECT_TRUE(mask.contains(QPoint(5, 0)));
  EXPECT_FALSE(mask.contains(QPoint(6, 0)));
  EXPECT_FALSE(mask.contains(QPoint(2, 0)));
  EXPECT_TRUE(mask.contains(QPoint(9, 1)));
  EXPECT_FALSE(mask.contains(QPoint(3, 2)));
  ws->setWindowShape(kForm, {});
  EXPECT_TRUE(w->mask().isEmpty());
}

}  // namespace
