#ifndef TEVLIGHTXML_BENCH_BENCHSUPPORT_H
#define TEVLIGHTXML_BENCH_BENCHSUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Seconds on a monotonic clock.
double TEVLightXmlBenchNow();
// Seconds of processor time of this process, user and system: what the timed calls are measured
// in, so that time the process spends descheduled on the shared machine does not count.
double TEVLightXmlBenchCpuNow();

// Pins this process, and the children it makes from now on, to the processor that was idlest
// over a short look at /proc/stat; returns its number, or -1 when it left the affinity alone.
// Unpinned, a forked child that the scheduler placed on another processor often ran at half
// speed for its whole life.
int TEVLightXmlBenchPinToQuietCpu();

// The median of the values that are not NaN; NaN for none.
double TEVLightXmlBenchMedian(std::vector<double> values);
// The spread of values: from the lower to the upper quartile, as a share of the median; NAN for
// fewer than two.
double TEVLightXmlBenchSpread(std::vector<double> values);

// Reads a whole file; false when it cannot be read.
bool TEVLightXmlBenchLoadFile(const std::string& path, std::vector<unsigned char>& bytes);

// The number of start and empty-element tags, passing over comments, processing instructions,
// CDATA sections and declarations (with their quotes and internal subsets): the element count
// that every library's tree should hold for a well-formed document.
int64_t TEVLightXmlBenchCountElements(const unsigned char* bytes, size_t size);

// 1234567 -> "1,234,567".
std::string TEVLightXmlBenchThousands(int64_t value);
// Fixed-point text with the given decimals; "–" for NaN.
std::string TEVLightXmlBenchFixed(double value, int decimals);
// Three significant figures or at least a whole number: 0.0123, 1.23, 12.3, 1234.
std::string TEVLightXmlBenchFigure(double value);

// Runs the program at path with the arguments and returns what it printed on its standard
// output; false when it could not be started or did not exit with 0.
bool TEVLightXmlBenchRunChild(const std::string& path, const std::vector<std::string>& arguments,
                              std::string& output);

#endif  // TEVLIGHTXML_BENCH_BENCHSUPPORT_H
