# vesk_embed_file(<target> <symbol> <file>)
# Links the bytes of <file> into <target> as
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned long <symbol>_size;
# through the assembler's .incbin, so large tables cost nothing at configure time.
function(vesk_embed_file target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  # Windows objects (PE) know neither .rodata nor .previous.
  if(WIN32)
    set(section ".section .rdata,\\\"dr\\\"")
    set(back ".text")
  else()
    set(section ".section .rodata")
    set(back ".previous")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  file(WRITE "${out}.in"
"// Generated: embeds ${file}
extern \"C\" {
__asm__(\"${section}\\n\"
        \".global ${symbol}\\n\"
        \".balign 16\\n\"
        \"${symbol}:\\n\"
        \".incbin \\\"${abs}\\\"\\n\"
        \".global ${symbol}_end\\n\"
        \"${symbol}_end:\\n\"
        \".byte 0\\n\"
        \"${back}\\n\");
extern const unsigned char ${symbol}[];
extern const unsigned char ${symbol}_end[];
extern const unsigned long ${symbol}_size;
const unsigned long ${symbol}_size = static_cast<unsigned long>(${symbol}_end - ${symbol});
}
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
