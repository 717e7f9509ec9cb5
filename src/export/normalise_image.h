// Brings a stored main or SKU image under a byte limit by re-encoding it as JPEG at falling
// quality. Needs MagickWandGenesis to have run once in the process.
#pragma once

// The limit the package worker passes for main and SKU images.
inline constexpr long IMAGE_SIZE_LIMIT = 511999;
// First quality tried when the image reports none; else the reported quality minus the step.
inline constexpr int IMAGE_FIRST_QUALITY = 95;
inline constexpr int IMAGE_QUALITY_STEP = 2;
// Qualities at or below this are never tried.
inline constexpr int IMAGE_QUALITY_FLOOR = 50;

// Re-encodes the file at `path` (UTF-8) in place when it is larger than `limit` bytes: flattens
// transparency (onto white except for PNG and PSD), then tries JPEG qualities from the first
// downwards and writes the first encoding that fits. Files within the limit, unreadable files,
// animations and images that fit at no quality are left as they are.
// Returns 1 when the file was rewritten, 0 when it was left unchanged.
int normalise_image(const char* path, long limit);
