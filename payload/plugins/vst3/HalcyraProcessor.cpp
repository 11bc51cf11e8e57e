// Halcyra, VST3 edition: a stereo gain, built with the framework's plug-in client.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Scales a stereo buffer in place by one gain parameter, as a JUCE audio processor. The parameter
// is the only state: the audio callback reads it for each block, and saving and restoring go
// through the same object as a single float. createPluginFilter hands new instances to the
// framework's plug-in wrapper.
class HalcyraProcessor : public juce::AudioProcessor
{
public:
    HalcyraProcessor()
        : AudioProcessor (
            BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        // addParameter takes ownership, so the raw pointer stays valid as long as the processor
        // and must not be deleted. Saved sessions and automation refer to the "gain" id, so it
        // should stay as it is.
        addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain", { -90.0f, 24.0f }, 0.0f));
    }

    const juce::String getName() const override { return JucePlugin_Name; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Mono and surround layouts are refused, as is a disabled bus on either side.
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
            && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The floor matches the bottom of the parameter's range, so the lowest setting gives a
        // factor of 0, true silence, while -20 dB gives 0.1.
        buffer.applyGain (juce::Decibels::decibelsToGain (gain->get(), -90.0f));
    }

    // Hosts show their generic controls for the one parameter.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Passing false replaces what the block held. The temporary stream ends with the statement,
    // which trims the block to the four bytes written.
    void getStateInformation (juce::MemoryBlock& data) override { juce::MemoryOutputStream (data, false).writeFloat (gain->get()); }

    void setStateInformation (const void* data, int size) override
    {
        // Shorter data leaves the current gain alone; bytes after the first four are ignored. The
        // read must mirror writeFloat above, and the assignment also notifies the host.
        if (size >= (int) sizeof (float))
            *gain = juce::MemoryInputStream (data, (size_t) size, false).readFloat();
    }

private:
    // Owned by the base class once the constructor has added it.
    juce::AudioParameterFloat* gain = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalcyraProcessor)
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
// The caller takes ownership of the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new HalcyraProcessor(); }
