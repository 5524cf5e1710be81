#pragma once

// EditCursor: the cursor the external editor moves over the landscape in viewer mode. Least
// form: its frame (where it stands and how large it is drawn); the viewer grows it with its
// model, its drawing and the editor link it reports over.
//
// Main thread only.

#include "core/math/frame_base.hpp"

class EditCursor {
public:
  const FrameBase& Frame() const { return frame_; }
  FrameBase& Frame() { return frame_; }
  // The cursor's drawn size.
  void SetScale(float s) { frame_.SetScale(s); }

private:
  FrameBase frame_;
};
