// The basic voice patch used by sound tests, the renderer and the benchmarks: three oscillators
// through the filter and the VCA, both envelopes triggered by the keyboard gate, polyphonic.
#pragma once

#include "ProgramChunkBuilder.h"

namespace testsupport {

inline ProgramChunkBuilder voicePatch() {
    return ProgramChunkBuilder{
        {253, 0.0f},  {254, 7.0f},                 // poly, 8 voices
        {126, 1.0f},  {172, 1.0f},                 // envelopes on the keyboard gate, no hold
        {118, 0.7f},  {120, 0.7f},  {122, 0.7f},   // 8' range
        {1, 0.5f},    {9, 0.5f},    {17, 0.5f},    // no fine detune
        {2, 0.5f},    {10, 0.5f},   {18, 0.5f},    // no coarse transposition
        {3, 1.0f},    {11, 1.0f},   {19, 1.0f},    // every oscillator follows the keyboard
        {83, 0.0f},                                // no vibrato
        {28, 0.0f},   {29, 0.5f},   {30, 0.5f},  {31, 0.5f},  {32, 0.0f},  // squares 1, 2, saw 3
        {124, 0.7f},  {24, 0.5f},   {25, 0.6f},  {26, 0.0f},  // 12 dB low-pass
        {33, 0.0f},   {34, 0.0f},   {35, 0.0f},
        {36, 0.25f},  {37, 0.5f},   {38, 0.8f},  {39, 0.5f},  // ADSR
        {40, 0.25f},  {41, 0.5f},                  // AR: 10 ms attack, 100 ms release
        {42, 1.0f},   {43, 0.0f},   {44, 1.0f},  {45, 0.0f},  // filter through the VCA on ENV2
        {46, 0.0f},   {47, 1.0f},   {48, 0.5f},   // only the VCA reaches the mix
        {116, 0.7f},  {117, 0.5f},                 // 0 dB, no general detune
    };
}

}  // namespace testsupport
