// The full patch that the peer benchmark and the sound check play: 32 voices in poly, three
// oscillators through the 24 dB filter and the VCA, both envelopes, the LFO, the reverb and the
// chorus, as parameter ids and values on top of the default program.
#pragma once

#include "ProgramChunkBuilder.h"

namespace testsupport {

inline ProgramChunkBuilder fullPatch() {
    return ProgramChunkBuilder{
        {253, 0.0f},   {254, 31.0f},  // poly, 32 voices
        {126, 1.0f},   {172, 1.0f},   // keyboard-triggered envelopes, no hold
        {118, 0.7f},   {120, 0.7f},   {122, 0.7f},  // three oscillators in the 8' range
        {3, 1.0f},     {11, 1.0f},    {19, 1.0f},   // all three follow the keyboard
        {9, 0.52f},    {17, 0.48f},                 // slightly detuned
        {193, 1.0f},   {194, 8.0f},   {195, 11.0f},  // saw 1, square 2, saw 3 into the filter
        {28, 0.7f},    {29, 0.7f},    {30, 0.7f},   {31, 0.0f},  {32, 0.0f},
        {124, 0.9f},   {25, 0.55f},   {26, 0.4f},   {34, 0.6f},  // 24 dB low-pass, envelope-swept
        {36, 0.2f},    {37, 0.5f},    {38, 0.6f},   {39, 0.5f},  // ADSR
        {40, 0.1f},    {41, 0.5f},                  // AR
        {42, 1.0f},    {44, 1.0f},    {45, 0.0f},   // VCA: filter in, linear AM from ENV2
        {46, 0.0f},    {47, 0.8f},    {48, 0.5f},   // the VCA into the mix
        {82, 0.4f},    {83, 0.3f},    {85, 0.6f},   // LFO vibrato
        {49, 0.4f},    {50, 0.4f},                  // reverb returns
        {263, 1.0f},   {86, 0.3f},    {87, 0.5f},   {88, 0.4f},  {140, 1.0f},  // chorus on
        {116, 0.6f},
    };
}

}  // namespace testsupport
