// Layout and painting of the tasks band: the band's fill, background image
// and borders, then every row of the template tree with its items, in the
// normal or the selected formats. Layout is computed afresh at every paint.
#pragma once

#include "host/home_screen.h"
#include "template/field_values.h"
#include "template/task_stats.h"

struct DefaultFormats;
struct TemplateNode;
struct ItemFormat;
struct BandFormat;

// Paints the band of the event (device context, band rectangle, selected
// flag) from the default formats, the tree under root and the counters
// alone: task items show nothing and every other field 99. Writes each data
// field's text into the node and the measured sizes into the formats without
// a fixed w or h. Always S_OK.
HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const TaskStats& stats, const PluginEvent& event);
// The same from every source the fields read: the counters, the task lines,
// the clock. Items whose conditions do not hold are left out of their row;
// a collapsing row that shows nothing gives its place to the rows after it.
HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const FieldSources& sources,
                      const PluginEvent& event);

// Fill, background image and the four borders of the band.
void PaintBand(const PluginEvent& event, const BandFormat& band);

// Background mode and colour, fill of the item rectangle, text colour.
void ApplyItemColors(HDC dc, const RECT& rect, const ItemFormat& format);

// DrawTextW flags for an item's alignment (0 left/top, 1 centre, 2 right/bottom).
UINT TextAlignFlags(INT halign, INT valign);
