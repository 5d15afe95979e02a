// The plug-in's objects are compiled with hidden visibility, so that only the
// component-server entry points leave the module; the image classes are the
// one other public interface of the tasks plug-in and are marked with this.
#pragma once

#define PX_EXPORT __attribute__((visibility("default")))
