// Which keyboard mode the bar's layer surface asks for. "On demand" (the
// compositor hands over the keyboard when the player clicks into the bar,
// never by itself) came with version 4 of the layer-shell protocol; older
// compositors (KWin 5.27 offers version 3) know only none and exclusive, so
// there the bar takes the keyboard exclusively while the page shows a text
// field, or typing would not reach it at all.
#pragma once

namespace nb {

enum class LayerKeyboard { None, Exclusive, OnDemand };

constexpr unsigned kOnDemandKeyboardVersion = 4;

constexpr LayerKeyboard layer_keyboard_for(bool wanted, unsigned protocol_version) {
  if (!wanted) return LayerKeyboard::None;
  return protocol_version >= kOnDemandKeyboardVersion ? LayerKeyboard::OnDemand : LayerKeyboard::Exclusive;
}

}  // namespace nb
