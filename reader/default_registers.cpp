#include "reader/default_registers.h"

namespace ridgekit::reader {

// The sensor is paged: register 0xFE selects the page the other addresses refer to.
// The set leaves the sensor in a known state for a 1400 x 1000 colour-mosaic frame
// of 8-bit samples; the window, exposure and gain are written again right after it
// from the calibration and the settings, so their values here only have to be sane.
const std::array<RegisterPair, kDefaultRegisterCount> kDefaultRegisters = {{
    // Page 0: core timing and analog front end.
    {0xFE, 0x00},
    {0x01, 0x00},  // soft reset released
    {0x02, 0x01},  // sensor enabled, streaming on request only
    {0x03, 0x02},  // exposure bits 8..12 (0x0200 lines)
    {0x04, 0x00},  // exposure bits 0..7
    {0x05, 0x01},  // horizontal blanking high (0x012C pixel clocks)
    {0x06, 0x2C},  // horizontal blanking low
    {0x07, 0x00},  // vertical blanking high
    {0x08, 0x10},  // vertical blanking low (16 lines; later releases use 32)
    {0x09, 0x00},  // window row start high (200)
    {0x0A, 0xC8},  // window row start low
    {0x0B, 0x00},  // window column start high (100)
    {0x0C, 0x64},  // window column start low
    {0x0D, 0x03},  // window rows high (1000 + 16)
    {0x0E, 0xF8},  // window rows low
    {0x0F, 0x05},  // window columns high (1400 + 18)
    {0x10, 0x8A},  // window columns low
    {0x11, 0x00},  // no mirror, no flip
    {0x12, 0x80},  // sync outputs active high
    {0x13, 0x00},  // test pattern off
    {0x14, 0x10},  // pixel clock divider 1:1, PLL bypass off
    {0x15, 0x0A},  // PLL multiplier
    {0x16, 0x02},  // PLL pre-divider
    {0x17, 0x01},  // PLL enabled
    {0x18, 0x00},  // line-valid gating off
    {0x19, 0x04},  // row start delay
    {0x1A, 0x00},  // column start delay
    {0x1B, 0x00},  // frame counter reset
    {0x1C, 0x03},  // readout: both mosaic phases
    {0x1D, 0x00},  // binning off
    {0x1E, 0x00},  // skipping off
    {0x1F, 0x40},  // drive strength of the data outputs
    {0x20, 0x22},  // analog: column amplifier bias
    {0x21, 0x0F},  // analog: pixel reset level
    {0x22, 0x30},  // analog: ramp slope
    {0x23, 0x20},  // analog: ramp offset
    {0x24, 0x08},  // analog: comparator bias
    {0x25, 0x06},  // analog: sample-and-hold timing
    {0x26, 0x04},  // analog: transfer gate high time
    {0x27, 0x02},  // analog: transfer gate low time
    {0x28, 0x10},  // ADC: reference top
    {0x29, 0x02},  // ADC: reference bottom
    {0x2A, 0x00},  // ADC: 8-bit output
    {0x2B, 0x01},  // ADC: dithering on
    {0x2C, 0x00},  // anti-eclipse off
    {0x2D, 0x05},  // anti-blooming level
    {0x2E, 0x00},  // dark-current compensation off (the shading correction does it)
    {0x2F, 0x00},  // reserved, kept at zero
    {0x30, 0x01},  // black level: automatic
    {0x31, 0x10},  // black level target (16)
    {0x32, 0x04},  // black level rows averaged
    {0x33, 0x02},  // black level update rate
    {0x34, 0x00},  // black level offset red
    {0x35, 0x00},  // black level offset green 1
    {0x36, 0x00},  // black level offset green 2
    {0x37, 0x00},  // black level offset blue
    {0x38, 0x08},  // black level limit high
    {0x39, 0x00},  // black level limit low
    {0x3A, 0x01},  // black level: clamp enabled
    {0x3B, 0x00},  // black level: freeze off
    {0x90, 0x00},  // output: raw mosaic, no processing
    {0x91, 0x00},  // output: 8 bits per sample
    {0x92, 0x01},  // output: frame start marker
    {0x93, 0x00},  // output: no embedded statistics
    {0x94, 0x00},  // output: no padding
    {0x95, 0x03},  // output rows high (1000 + 1)
    {0x96, 0xE9},  // output rows low
    {0x97, 0x05},  // output columns high (1400)
    {0x98, 0x78},  // output columns low
    {0xB0, 0x40},  // global gain (64: unity)
    {0xB1, 0x40},  // red gain
    {0xB2, 0x40},  // green 1 gain
    {0xB3, 0x40},  // green 2 gain
    {0xB4, 0x40},  // blue gain
    {0xB5, 0x00},  // digital gain off
    {0xB6, 0x00},  // gain update at frame start
    // Page 1: lens shading block, off: the library corrects shading from the calibration.
    {0xFE, 0x01},
    {0x00, 0x00},  // shading correction off
    {0x01, 0x00},  // centre column high
    {0x02, 0x00},  // centre column low
    {0x03, 0x00},  // centre row high
    {0x04, 0x00},  // centre row low
    {0x05, 0x00},  // radial coefficient 1
    {0x06, 0x00},  // radial coefficient 2
    {0x07, 0x00},  // radial coefficient 3
    {0x08, 0x00},  // red scale
    {0x09, 0x00},  // green scale
    {0x0A, 0x00},  // blue scale
    {0x0B, 0x00},  // horizontal falloff
    {0x0C, 0x00},  // vertical falloff
    {0x0D, 0x00},  // falloff limit
    {0x0E, 0x00},  // reserved
    {0x0F, 0x00},  // reserved
    {0x10, 0x00},  // defect pixel correction off
    {0x11, 0x00},  // defect threshold
    {0x12, 0x00},  // defect table size
    {0x13, 0x00},  // noise filter off
    {0x14, 0x00},  // noise filter strength
    {0x15, 0x00},  // edge filter off
    {0x16, 0x00},  // edge filter strength
    {0x17, 0x00},  // block bypass: none
    // Page 2: colour pipeline, bypassed: the library wants the raw mosaic.
    {0xFE, 0x02},
    {0xD0, 0x00},  // pipeline bypass register (0: raw)
    {0x80, 0x00},  // colour matrix off
    {0x81, 0x40},  // matrix RR (1.0)
    {0x82, 0x00},  // matrix RG
    {0x83, 0x00},  // matrix RB
    {0x84, 0x00},  // matrix GR
    {0x85, 0x40},  // matrix GG (1.0)
    {0x86, 0x00},  // matrix GB
    {0x87, 0x00},  // matrix BR
    {0x88, 0x00},  // matrix BG
    {0x89, 0x40},  // matrix BB (1.0)
    {0x8A, 0x00},  // gamma off
    {0x8B, 0x00},  // gamma curve select
    {0x8C, 0x00},  // saturation
    {0x8D, 0x00},  // hue
    {0x8E, 0x00},  // contrast
    {0x8F, 0x00},  // brightness offset
    {0xC0, 0x00},  // statistics off
    {0xC1, 0x00},  // statistics window column
    {0xC2, 0x00},  // statistics window row
    {0xC3, 0x00},  // statistics window width
    {0xC4, 0x00},  // statistics window height
    {0xC5, 0x00},  // auto exposure off (the library steers exposure)
    {0xC6, 0x00},  // auto gain off
    {0xC7, 0x00},  // auto white balance off
    // Page 3: output interface.
    {0xFE, 0x03},
    {0x30, 0x01},  // parallel output enabled
    {0x31, 0x00},  // no output compression
    {0x32, 0x00},  // byte order: sample order
    {0x33, 0x02},  // FIFO threshold (2 lines)
    {0x40, 0x00},  // line packing off
    {0x41, 0x00},  // line header off
    {0x42, 0x78},  // output line length low (1400)
    {0x43, 0x05},  // output line length high
    {0x44, 0x00},  // line trailer off
    {0x45, 0x00},  // frame header off
    {0x46, 0x00},  // frame trailer off
    {0x47, 0x01},  // end-of-frame marker on
    {0x48, 0x00},  // idle pattern
    {0x49, 0x00},  // output clock gating off
}};

}  // namespace ridgekit::reader
