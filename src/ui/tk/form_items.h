// The fields of a Form: a drop-down and a one-line input field. Each draws
// into the area right of its label and takes keys while focused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/canvas.h"
#include "ui/tk/input.h"

namespace vorn::tk {

class FormItem {
 public:
  explicit FormItem(std::string label) : label_(std::move(label)) {}
  virtual ~FormItem();
  const std::string& label() const { return label_; }

  // `area` is the field right of the label.
  virtual void draw(Canvas& canvas, const Rect& area, bool focused) = 0;
  // Keys for the focused field; true when used. Enter, Tab and the like
  // that move between items are the form's, unless the field is open.
  virtual bool handleKey(const Key& key) = 0;
  virtual void click(const Mouse& mouse) = 0;
  // A drop-down's list while it is open.
  virtual bool open() const { return false; }
  virtual void close() {}
  virtual void drawOverlay(Canvas&) {}
  virtual bool overlayAt(int, int) const { return false; }

  Rect area;  // where the field was last drawn

 private:
  std::string label_;
};

class DropDown : public FormItem {
 public:
  DropDown(std::string label, std::vector<std::string> options, int initial,
           std::function<void(int, const std::string&)> picked);
  int current() const { return current_; }

  void draw(Canvas& canvas, const Rect& area, bool focused) override;
  bool handleKey(const Key& key) override;
  void click(const Mouse& mouse) override;
  bool open() const override { return open_; }
  void close() override { open_ = false; }
  void drawOverlay(Canvas& canvas) override;
  bool overlayAt(int x, int y) const override;

 private:
  void pick(int index);

  std::vector<std::string> options_;
  int current_;
  std::function<void(int, const std::string&)> picked_;
  bool open_ = false;
  int highlighted_ = 0;
  int offset_ = 0;  // first option shown in the open list
  Rect listArea_;
};

// Holds at most `maxBytes` bytes of UTF-8; further characters are dropped,
// so a long paste costs time linear in its length.
class InputField : public FormItem {
 public:
  InputField(std::string label, bool password, std::size_t maxBytes,
             std::function<void(const std::string&)> changed);
  const std::string& text() const { return text_; }

  void draw(Canvas& canvas, const Rect& area, bool focused) override;
  bool handleKey(const Key& key) override;
  void click(const Mouse& mouse) override;

 private:
  void edited();
  int cellWidth(std::size_t at) const;  // of the character at byte `at`, as shown

  bool password_;
  std::size_t maxBytes_;
  std::function<void(const std::string&)> changed_;
  std::string text_;        // UTF-8, so a change reaches `changed_` without a copy
  std::size_t cursor_ = 0;  // byte offset, at the start of a character
  int offset_ = 0;          // first cell shown
};

}  // namespace vorn::tk
