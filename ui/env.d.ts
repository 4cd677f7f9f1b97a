interface ImportMetaEnv {
  readonly VITE_BACKEND_URL: string;
  readonly VITE_WEBSITE_URL: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
