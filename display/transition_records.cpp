// Slot-file forms of the rule image and the transition step's layer-redraw flags.
#include "display/transition.h"
#include "resources/record_io.h"

void WriteRuleImage(const RuleImage& rule, uint8_t* out) {
  RecordWriter w{out};
  // The eight leading bytes are written as zeros, and ReadRuleImage skips them without looking at
  // their content.
  w.Zeros(8);
  w.Text(rule.name, sizeof rule.name);
}
static_assert(kRuleImageFileSize == 8 + sizeof(RuleImage::name));

int ReadRuleImage(const uint8_t* in, size_t size, RuleImage* out) {
  if (!in || !out || size < kRuleImageFileSize) return 0;
  RecordReader r{in};
  // Reading into a local keeps *out unchanged when the name is refused.
  RuleImage rule{};
  r.Skip(8);
  if (!r.Text(rule.name, sizeof rule.name)) return 0;
  *out = rule;
  return 1;
}

void WriteTransitionLayerRedraw(const TransitionLayerRedraw& redraw, uint8_t* out) {
  RecordWriter w{out};
  w.U32(redraw.request);
  for (uint32_t v : redraw.layers) w.U32(v);
}
static_assert(kTransitionLayerRedrawFileSize == 4 + sizeof(TransitionLayerRedraw::layers));

int ReadTransitionLayerRedraw(const uint8_t* in, size_t size, TransitionLayerRedraw* out) {
  // The size is checked once, before any field is read, so a short input leaves *out untouched.
  // Extra bytes after the record are accepted and ignored.
  if (!in || !out || size < kTransitionLayerRedrawFileSize) return 0;
  RecordReader r{in};
  out->request = r.U32();
  for (uint32_t& v : out->layers) v = r.U32();
  return 1;
}
