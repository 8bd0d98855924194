// The plug-in state: the parameter tree as XML in JUCE's binary block, with the
// format version "schema" and the last program read as "lastReadPatch".
#include "processor/KestroProcessor.h"

#include <cstring>

namespace
{
    const juce::String stateType ("XDKestroState");
    const juce::Identifier schemaProperty ("schema");
    const juce::Identifier lastReadPatchProperty ("lastReadPatch");
    constexpr int currentSchema = 1;

    // JUCE's binary state block: a magic number, the text's length, the text.
    constexpr juce::uint32 xmlBlockMagic = 0x21324356;

    // The state's XML, read as JUCE's getXmlFromBinary reads it, with one space
    // after the text: JUCE 7's parser steps one character past an escape such
    // as "&#x" that ends the text, and so past the end of its buffer. Text that
    // is not valid UTF-8 is refused: a lead byte near its end makes the parser
    // step past the end as well.
    std::unique_ptr<juce::XmlElement> xmlFromStateBlock (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (textLength <= 0)
            return {};

        const auto* bytes = static_cast<const char*> (data) + 8;
        // The text ends at its first zero byte, as the parser reads it.
        const auto length = (int) ::strnlen (bytes, (size_t) juce::jmin (sizeInBytes - 8, textLength));
        if (! juce::CharPointer_UTF8::isValidString (bytes, length))
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes, length) + " ");
    }

    // Whether the text is exactly what MemoryBlock::toBase64Encoding writes for
    // one program image: "1024.", then its characters with the unused bits of
    // the last one zero. Anything else would not be saved again as it was read.
    // The count is checked first: decoding trusts it for the block's size.
    bool isProgramImageText (const juce::String& text)
    {
        constexpr int imageBytes = (int) sizeof (ProgramData);
        const auto prefix = juce::String (imageBytes) + ".";
        if (! text.startsWith (prefix) || text.length() != prefix.length() + (imageBytes * 8 + 5) / 6)
            return false;

        juce::MemoryBlock image;
        return image.fromBase64Encoding (text) && image.getSize() == (size_t) imageBytes
               && image.toBase64Encoding() == text;
    }

    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    // The first PARAM entry that names the parameter; invalid when none does.
    juce::ValueTree firstEntryOf (const juce::ValueTree& state, const char* id)
    {
        for (const auto& child : state)
            if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
                return child;
        return {};
    }

    // The tree to restore: the state's own properties and one PARAM per
    // parameter, in table order, with the value of its first entry, or none
    // (JUCE then gives the default). Repeats and entries of no parameter are
    // left out, so that the next save holds what the restore took.
    juce::ValueTree oneEntryPerParameter (const juce::ValueTree& state)
    {
        juce::ValueTree tree (state.getType());
        tree.copyPropertiesFrom (state, nullptr);

        for (const auto& spec : kParameterTable)
        {
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, juce::String (spec.id), nullptr);

            if (const auto entry = firstEntryOf (state, spec.id); entry.hasProperty (valueProperty))
                param.setProperty (valueProperty, entry.getProperty (valueProperty), nullptr);

            tree.appendChild (param, nullptr);
        }

        return tree;
    }
}

void KestroProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameterState.copyState();
    state.setProperty (schemaProperty, currentSchema, nullptr);

    // Save what each parameter holds now. After a restored state that lacked a
    // parameter's value JUCE's tree holds none for it until it next changes.
    for (auto child : state)
        if (const int row = findParameterIndex (child.getProperty (idProperty).toString().toStdString()); row >= 0)
            child.setProperty (valueProperty, parameterOfRow (row).convertFrom0to1 (parameterOfRow (row).getValue()), nullptr);

    {
        const juce::ScopedLock lock (snapshotLock);
        state.setProperty (lastReadPatchProperty, lastReadPatch, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void KestroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateBlock (data, sizeInBytes);

    // The tag test ignores letter case, as JUCE's hasTagName does.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    const auto state = juce::ValueTree::fromXml (*xml);

    if (! state.isValid() || (int) state.getProperty (schemaProperty, currentSchema) != currentSchema)
        return;

    acceptHardwareValues.store (false);
    session.notifyStateRestored();

    const DeviceValueScope deviceValues;
    parameterState.replaceState (oneEntryPerParameter (state));

    for (int row = 0; row < kParameterCount; ++row)
        session.setTarget (row, paramInt (*this, kParameterTable[(size_t) row].id), false);

    const auto patch = state.getProperty (lastReadPatchProperty).toString();
    const juce::ScopedLock lock (snapshotLock);
    lastReadPatch = isProgramImageText (patch) ? patch : juce::String();
}
